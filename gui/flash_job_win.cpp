#include "gui/flash_job.h"

#include "common/background_task.h"
#include "common/path.h"
#include "common/text.h"
#include "gui/controls.h"
#include "gui/form.h"
#include "gui/form_values.h"
#include "gui/job_monitor.h"
#include "gui/ui_constants.h"
#include "launcher/front_end_state.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/win_text.h"

// Window thread only.
static JobMonitor monitor;

// Written by the start task just before it posts its message, read by the
// window thread while handling that message (and, for the worker, by the
// monitor's ticks afterwards). Flash stays disabled while a start task
// runs, so only one task writes them at a time; the posted message is the
// hand-over.
static std::string flashStartErr;
static DetachedProcess workerProcess;

static constexpr int kDirMode = 0755;

void startFlash() {
    FlashConfig cfg = gatherConfig();
    if (isBlankPort(cfg.Port)) {
        msgBox("Please select or type COM port, example COM3.", "Missing COM Port", MB_OK | MB_ICONERROR);
        return;
    }
    extractDir = defaultExtractDir();
    logPath = joinPath({extractDir, kLogFileName});
    statusPath = joinPath({extractDir, kStatusFileName});
    // WorkDir keeps what gatherConfig read before the paths were renewed.
    cfg.LogPath = logPath;
    cfg.StatusPath = statusPath;

    disableButton(flashBtn);
    setText(statusLbl, "Starting worker...");
    setText(logBox, "Starting flash worker...\r\nPlease wait. GUI should stay responsive.\r\n");
    monitorReset(monitor);
    if (Error err = startBackgroundTask([cfg] { startFlashWorker(cfg); })) {
        flashStartErr = err.text();
        onFlashStartFailed();
    }
}

static void reportStartFailure(const Error& err) {
    flashStartErr = err.text();
    procPostMessageW(mainHwnd, WM_APP_FLASH_START_FAIL, 0, 0);
}

void startFlashWorker(FlashConfig cfg) {
    if (trimSpace(cfg.WorkDir).empty()) cfg.WorkDir = defaultExtractDir();
    std::string jobPath = joinPath({cfg.WorkDir, kJobFileName});

    if (Error err = makeDirs(cfg.WorkDir, kDirMode)) return reportStartFailure(err);
    (void)writeLogHeader(cfg.LogPath);
    writeStatus(cfg.StatusPath, "starting", "Starting flash worker", 0);
    if (Error err = writeJobFile(jobPath, cfg)) return reportStartFailure(err);

    Result<std::string> self = selfExePath();
    if (self.err) return reportStartFailure(self.err);
    if (Error err = workerProcess.start(self.value, {"--flash-worker", jobPath}, cfg.WorkDir))
        return reportStartFailure(err);

    flashStartErr.clear();
    procPostMessageW(mainHwnd, WM_APP_FLASH_START_OK, 0, 0);
}

void onFlashStartOk() {
    monitorStarted(monitor);
    setText(statusLbl, "Flashing...");
    procSetTimer(mainHwnd, timerWorker, kMonitorIntervalMs, nullptr);
    updateLogBox();
}

void onFlashStartFailed() {
    monitor.workerActive = false;
    enableButton(flashBtn);
    setText(statusLbl, "Start failed");
    setText(logBox, startFailedLogText(flashStartErr));
}

// The log box shows text with the caret after its last UTF-16 unit, scrolled
// into view. A NUL character cannot come from the worker; should one be
// there, the text is shown up to it.
static void showInLogBox(const std::string& text) {
    std::string shown = text.substr(0, text.find('\0'));
    setText(logBox, shown);
    WPARAM n = widen(shown).size();
    send(logBox, EM_SETSEL, n, static_cast<LPARAM>(n));
    send(logBox, EM_SCROLLCARET, 0, 0);
}

void updateLogBox() {
    if (std::optional<std::string> text = logBoxChange(monitor, readStatus(statusPath))) showInLogBox(*text);
}

void pollWorker() {
    WorkerProbe worker{
        [] { return readStatus(statusPath); },
        [] { return workerProcess.exitCode(); },
    };
    TickStep step = pollStep(monitor, worker);
    switch (step.kind) {
    case TickStep::Kind::Idle:
        return;
    case TickStep::Kind::Running:
        updateLogBox();
        return;
    case TickStep::Kind::Finished:
    case TickStep::Kind::WorkerStopped:
        procKillTimer(mainHwnd, timerWorker);
        if (step.kind == TickStep::Kind::Finished)
            updateLogBox();
        else
            showInLogBox(step.logText);
        enableButton(flashBtn);
        if (!step.statusLine.empty()) setText(statusLbl, step.statusLine);
        return;
    }
}
