#include "engine/flash/flash.h"

#include "engine/firmware/config_header.h"
#include "engine/flash/flash_steps.h"
#include "engine/flash/offline_steps.h"
#include "engine/image_cache/cached_build.h"
#include "engine/toolchain/kit.h"
#include "engine/toolchain/provision.h"
#include "engine/toolchain/runner.h"
#include "engine/toolchain/settings.h"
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
    const std::vector<EnvVar> env = toolEnvironment(ws.toolFolders);
    if (Error err = seedIndexFromKit(ws.toolFolders, log)) log("The kit's board index could not be used: " + err.text());
    OfflineRule offline(job.board);
    CachedBuild build(job, log, status);
    for (ToolStep step : toolSteps(job, boardIndexList())) {
        if (!build.shouldRun(step)) continue;
        if (Error away = offline.beforeStep(step, ws.toolFolders, log)) return away;
        Error err = runCmd(logf, log, status, step, cli.value, env);
        if (Error verdict = offline.judge(step, err, log)) return verdict;
        if (err) continue;  // a failed index update, which the rule let pass
        build.stepDone(step);
        // Only a fresh index goes into the kit, never an old one that an
        // offline run found on this PC (it may not list the kit's archives).
        // The library index arrives with the first library install.
        const bool indexStep = step.kind == ToolStepKind::IndexUpdate || step.kind == ToolStepKind::LibraryInstall;
        if (!offline.indexUpdateFailed() && indexStep)
            if (Error kept = keepIndexInKit(ws.toolFolders)) log("The kit's board index could not be kept: " + kept.text());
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
