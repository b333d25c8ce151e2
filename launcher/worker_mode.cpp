#include "launcher/worker_mode.h"

#include "common/path.h"
#include "engine/flash/flash.h"
#include "engine/flash/job_lock.h"
#include "launcher/job_files.h"
#include "launcher/worker_cancel.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "platform/process_tree.h"

int workerMode(const std::string& configPath) {
    Result<std::string> text = readFile(configPath);
    if (text.err) return kWorkerJobUnreadable;
    Result<FlashConfig> decoded = decodeFlashConfig(text.value);
    if (decoded.err) return kWorkerJobUndecodable;
    FlashConfig cfg = decoded.value;

    // A workspace that cannot be unpacked is not fatal: the job's own work
    // directory may still hold an earlier copy.
    Result<std::string> workspace = ensurePayload();
    if (!workspace.err) cfg.WorkDir = workspace.value;

    if (std::string dir = parentPath(cfg.LogPath); !dir.empty()) (void)makeDirs(dir, 0755);
    OutFile logf;
    if (logf.openAppend(cfg.LogPath, 0644)) return kWorkerLogUnopenable;
    // Once the job is cancelled the pipeline's writes go nowhere.
    CancelGate gate;
    auto writeLine = [&logf](std::string_view line) {
        std::string bytes;
        bytes.reserve(line.size() + 2);
        bytes.append(line);
        bytes.append("\r\n");
        (void)logf.write(bytes);
    };
    const LogSink log = [&](std::string_view line) { gate.pass([&] { writeLine(line); }); };
    const StatusSink statusFile = statusFileSink(cfg.StatusPath);
    const StatusSink status = [&](const std::string& state, const std::string& message, int64_t code) {
        gate.pass([&] { statusFile(state, message, code); });
    };

    Result<FlashJob> job = jobFromConfig(cfg, localAppDataDir());
    Error err = job.err;
    if (err) {
        log("FLASH FAILED: " + err.text());
        status("failed", err.text(), 1);
        logf.close();
        return kWorkerFailed;
    }

    // Another worker's job is running: its status file is not this one's to
    // write. A lock file that cannot be made at all (a full disk, a folder
    // that takes no new file) stops nothing: the steps meet that disk
    // themselves and say what they could not write.
    Result<JobLock> lock = takeJobLock(job.value.workspace, job.value.port);
    if (lock.err && jobLockHolder(job.value.workspace)) {
        log("FLASH FAILED: " + lock.err.text());
        logf.close();
        return kWorkerFailed;
    }
    // A request left from an earlier job is not this job's.
    (void)removeFile(job.value.workspace.cancelPath);
    // Should this fail, a cancelled job's tool may outlive the worker.
    (void)gatherOwnProcessTree();
    CancelWatch cancel(job.value.workspace.cancelPath, [&] {
        bool cancelled = gate.close([&] {
            writeLine("FLASH CANCELLED");
            statusFile("failed", "Flash cancelled", 1);
            logf.close();
        });
        // Too late: the job had ended, its final status stands.
        if (cancelled) endOwnProcessTree(kWorkerFailed);
    });

    err = runFlash(job.value, logf, log, status);
    gate.close();
    logf.close();
    return err ? kWorkerFailed : kWorkerOk;
}
