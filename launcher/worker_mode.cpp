#include "launcher/worker_mode.h"

#include "common/path.h"
#include "engine/flash/flash.h"
#include "engine/flash/job_lock.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "platform/keep_awake.h"

int workerMode(const std::string& configPath) {
    Result<std::string> text = readFile(configPath);
    if (text.err) return kWorkerJobUnreadable;
    Result<FlashConfig> decoded = decodeFlashConfig(text.value);
    if (decoded.err) return kWorkerJobUndecodable;
    FlashConfig cfg = decoded.value;

    // The worker decides the workspace for itself, as the front end did. The
    // lock comes before anything in it is touched: a second worker must not
    // unpack the sketch under a running compile.
    const WorkspacePlace place = defaultWorkspacePlace();
    Result<JobLock> lock = takeJobLock(workspaceAt(place.dir, localAppDataDir()), cfg.Port);
    if (lock.err) {
        // The status file is the running job's; only the log says why.
        OutFile logf;
        if (!logf.openAppend(cfg.LogPath, 0644)) (void)logf.write("FLASH REFUSED: " + lock.err.text() + "\r\n");
        return kWorkerBusy;
    }
    const KeepAwake awake;

    // An unpacking that fails ends the job once its log is open, rather than
    // compile a sketch that may be missing or an older one.
    const Error unpacked = ensurePayloadInto(place.dir);
    cfg.WorkDir = place.dir;

    if (std::string dir = parentPath(cfg.LogPath); !dir.empty()) (void)makeDirs(dir, 0755);
    OutFile logf;
    if (logf.openAppend(cfg.LogPath, 0644)) return kWorkerLogUnopenable;
    const LogSink log = [&logf](std::string_view line) {
        std::string bytes;
        bytes.reserve(line.size() + 2);
        bytes.append(line);
        bytes.append("\r\n");
        (void)logf.write(bytes);
    };
    const StatusSink status = statusFileSink(cfg.StatusPath);
    if (!lock.value.note().empty()) log("Workspace lock: " + lock.value.note());

    if (std::string notice = workspaceNotice(place); !notice.empty()) log(notice);
    Result<FlashJob> job = jobFromConfig(cfg, localAppDataDir());
    if (!job.err) {
        Workspace& ws = job.value.workspace;
        ws.toolFolders = toolFoldersOnThisPc(ws.dir);
        ws.toolFolders.networkProxy = toolProxyOnThisPc();
        ws = withCarriedFolders(ws, place);
    }
    Error err = job.err;
    if (!err && unpacked) err = Error::wrap("The program's files could not be unpacked into the workspace: ", unpacked);
    if (err) {
        log("FLASH FAILED: " + err.text());
        status("failed", err.text(), 1);
    } else {
        err = runFlash(job.value, logf, log, status);
    }
    logf.close();
    return err ? kWorkerFailed : kWorkerOk;
}
