#include "engine/flash/flash.h"

#include "engine/firmware/config_header.h"
#include "engine/flash/flash_record.h"
#include "engine/flash/flash_steps.h"
#include "engine/flash/index_choice.h"
#include "engine/flash/offline_steps.h"
#include "engine/flash/pinned_install.h"
#include "engine/flash/upload_step.h"
#include "engine/image_cache/cached_build.h"
#include "engine/toolchain/kit.h"
#include "engine/toolchain/provision.h"
#include "engine/toolchain/runner.h"
#include "engine/toolchain/settings.h"
#include "engine/toolchain/tool_proxy.h"
#include "engine/toolchain/toolset.h"
#include "engine/unit_check/unit_check.h"
#include "platform/system_info.h"
#include "tally_version.h"

namespace {

// The header, the tool, the tool steps (the compile and upload through the
// image cache, the upload with its second chance). The first error ends the
// run, but for a failed index update (offline rule); a cancel request ends
// it before the next step or during one. The tool works in this program's
// own folders, its downloads in the kit. What the job learns goes into
// outcome, for the record.
Error flashSteps(const FlashJob& job, OutFile& logf, const LogSink& log, const StatusSink& status,
                 FlashOutcome& outcome) {
    const Workspace& ws = job.workspace;
    outcome.step = "Writing the firmware's settings";
    if (Error err = writeFirmwareConfig(ws.configHeader, job.board, job.network, job.pins)) return err;
    outcome.step = "Getting the Arduino CLI";
    Result<std::string> cli = ensureArduinoCLI(ws, log);
    if (cli.err) return cli.err;
    if (!ws.toolFolders.rootReason.empty()) log(ws.toolFolders.rootReason);
    if (!ws.toolFolders.networkProxy.empty())
        log("The tool goes through this PC's proxy " + proxyForLog(ws.toolFolders.networkProxy));
    if (Error err = prepareToolFolders(ws.toolFolders, ws.sketchDir)) return err;
    const std::vector<EnvVar> env = toolEnvironment(ws.toolFolders);
    if (Error err = seedIndexFromKit(ws.toolFolders, log)) log("The kit's board index could not be used: " + err.text());
    OfflineRule offline(job);
    CachedBuild build(job, log, status);
    const CancelCheck cancelled = [&ws] { return pathExists(ws.cancelPath); };
    const StepRunner run = [&](const ToolStep& step, const StepWatch& watch) {
        return runCmd(logf, log, status, step, cli.value, env, watch);
    };
    for (ToolStep step : toolSteps(job, boardIndexList())) {
        if (cancelled()) return cancelledError();
        outcome.step = step.label;
        const bool runs = build.shouldRun(step);
        if (step.kind == ToolStepKind::Compile) outcome.digest = build.digest();
        if (!runs) continue;
        if (Error away = offline.beforeStep(step, ws.toolFolders, log)) return away;
        if (std::string note = pinnedReplacementNote(job, step); !note.empty()) log(note);
        StepOutput out;
        Error err = step.kind == ToolStepKind::Upload
                        ? runUpload(step, job, run, cancelled, log, outcome.upload)
                        : run(step, StepWatch{cancelled, {}, &out});
        if (isCancelled(err)) return err;
        if (Error verdict = offline.judge(step, err, out, log)) {
            // The hint comes last, after the tool's own line.
            if (step.kind == ToolStepKind::Upload && !outcome.upload.hint.empty())
                return Error(verdict.text() + "\r\n" + outcome.upload.hint);
            return verdict;
        }
        if (step.kind == ToolStepKind::IndexUpdate) chooseIndexes(job, !err, run, log);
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

// The job's row in the workspace's flash record; trouble with it is logged,
// never the job's failure.
void recordJob(const FlashJob& job, const FlashOutcome& outcome, const Error& result, const LogSink& log) {
    const RecordFacts facts{job, outcome, result, localTimeNow(), computerName(), recordVersions(job)};
    RecordWritten written = addRecordRow(job.workspace, recordRow(facts));
    if (!written.note.empty()) log(written.note);
    if (written.err) log("Flash record: " + written.err.text());
}

}  // namespace

Error runFlash(const FlashJob& job, OutFile& logf, const LogSink& log, const StatusSink& status) {
    status("running", "Preparing flash", 0);
    log("Korva native flash engine v" TALLY_VERSION " LAN");
    log("Port: " + job.port);
    log(std::string("Board: ") + boardFacts(job.board).jobText);
    log(std::string("Network: ") + networkFacts(job.network).jobText);

    FlashOutcome outcome;
    Error err = flashSteps(job, logf, log, status, outcome);
    std::string message;
    if (!err) {
        // The upload succeeded: the unit's own report only informs.
        status("running", "Checking the unit...", 0);
        message = checkUnit(job.port, toolSettings().unitCheckSeconds, log, &outcome.unit,
                            toolSettings().portRetrySeconds * 1000);
        outcome.unitChecked = true;
    }
    recordJob(job, outcome, err, log);
    if (err) {
        log(isCancelled(err) ? std::string("FLASH CANCELLED") : "FLASH FAILED: " + err.text());
        status("failed", err.text(), 1);
        return err;
    }
    log("FLASH COMPLETE");
    status("done", message, 0);
    return Error();
}
