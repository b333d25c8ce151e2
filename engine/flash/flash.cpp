#include "engine/flash/flash.h"

#include "engine/firmware/config_header.h"
#include "engine/flash/flash_steps.h"
#include "engine/flash/index_choice.h"
#include "engine/flash/offline_steps.h"
#include "engine/flash/pinned_install.h"
#include "engine/image_cache/cached_build.h"
#include "engine/toolchain/kit.h"
#include "engine/toolchain/provision.h"
#include "engine/toolchain/runner.h"
#include "engine/toolchain/settings.h"
#include "engine/toolchain/tool_proxy.h"
#include "engine/toolchain/toolset.h"
#include "engine/unit_check/unit_check.h"
#include "tally_version.h"

namespace {

// The header, the tool, the tool steps (the compile and upload through the
// image cache). The first error ends the run, but for a failed index update
// (offline rule). The tool works in this program's own folders, its
// downloads in the kit.
Error flashSteps(const FlashJob& job, OutFile& logf, const LogSink& log, const StatusSink& status) {
    const Workspace& ws = job.workspace;
    if (Error err = writeFirmwareConfig(ws.configHeader, job.board, job.network, job.pins)) return err;
    Result<std::string> cli = ensureArduinoCLI(ws, log);
    if (cli.err) return cli.err;
    if (!ws.toolFolders.rootReason.empty()) log(ws.toolFolders.rootReason);
    if (!ws.toolFolders.networkProxy.empty())
        log("The tool goes through this PC's proxy " + proxyForLog(ws.toolFolders.networkProxy));
    if (Error err = prepareToolFolders(ws.toolFolders, ws.sketchDir)) return err;
    const std::vector<EnvVar> env = toolEnvironment(ws.toolFolders);
    if (Error err = seedIndexFromKit(ws.toolFolders, log)) log("The kit's board index could not be used: " + err.text());
    const StepRunner runStep = [&](const ToolStep& s, StepOutput& out) {
        return runCmd(logf, log, status, s, cli.value, env, &out);
    };
    OfflineRule offline(job);
    CachedBuild build(job, log, status);
    for (ToolStep step : toolSteps(job, boardIndexList())) {
        if (!build.shouldRun(step)) continue;
        if (std::string note = pinnedReplacementNote(job, step); !note.empty()) log(note);
        StepOutput out;
        Error err = runStep(step, out);
        if (Error verdict = offline.judge(step, err, out, log)) return verdict;
        if (step.kind == ToolStepKind::IndexUpdate) chooseIndexes(job, !err, runStep, log);
        if (err) continue;  // a failed index update, which the rule let pass
        build.stepDone(step);
        // Only a fresh index goes into the kit, never an old one that an
        // offline run found on this PC (it may not list the kit's archives).
        // The tool fetches the library index when its data folder lacks it,
        // before any command; it is there after the index update.
        if (!offline.indexUpdateFailed() && step.kind == ToolStepKind::IndexUpdate)
            if (Error kept = keepIndexInKit(ws.toolFolders, pinnedReleases()))
                log("The kit's board index could not be kept: " + kept.text());
    }
    return Error();
}

}  // namespace

Error runFlash(const FlashJob& job, OutFile& logf, const LogSink& log, const StatusSink& status) {
    status("running", "Preparing flash", 0);
    log("Korva native flash engine v" TALLY_VERSION " LAN");
    log("Port: " + job.port);
    log(std::string("Board: ") + boardFacts(job.board).jobText);
    log(std::string("Network: ") + networkFacts(job.network).jobText);

    if (Error err = flashSteps(job, logf, log, status)) {
        log("FLASH FAILED: " + err.text());
        status("failed", err.text(), 1);
        return err;
    }
    // The upload succeeded: the unit's own report only informs.
    status("running", "Checking the unit...", 0);
    const std::string message = checkUnit(job.port, toolSettings().unitCheckSeconds, log);
    log("FLASH COMPLETE");
    status("done", message, 0);
    return Error();
}
