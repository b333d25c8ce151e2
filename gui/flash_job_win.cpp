#include "gui/flash_job.h"

#include <memory>

#include "common/background_task.h"
#include "common/path.h"
#include "common/text.h"
#include "gui/controls.h"
#include "gui/form.h"
#include "gui/form_values.h"
#include "gui/job_monitor.h"
#include "gui/station_window.h"
#include "gui/ui_constants.h"
#include "launcher/front_end_state.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/win_text.h"

// Window thread only.
static JobMonitor monitor;
// The job followed is one this window found running, not its own.
static bool followingFound = false;

// The last start task's outcome. The task fills it just before it posts its
// message; the window thread reads it while handling that message (and, for
// the worker, on the monitor's ticks afterwards). Flash stays disabled while
// a start task runs, so only one task fills it at a time; the posted message
// is the hand-over. The task holds the outcome jointly with the window
// thread and touches nothing else of the program, so a task still running
// when the window is gone and the program ends writes only into its own
// record.
static std::shared_ptr<StartOutcome> flashStart = std::make_shared<StartOutcome>();

static constexpr int kDirMode = 0755;

void startFlash() {
    frontEndWorkspace = defaultWorkspace();
    FlashJob job = gatherJob();
    if (isBlankPort(job.port)) {
        msgBox("Please select or type COM port, example COM3.", "Missing COM Port", MB_OK | MB_ICONERROR);
        return;
    }

    stationJobStarting(job.port);
    setText(statusLbl, "Starting worker...");
    std::string starting = "Starting flash worker...\r\nPlease wait. GUI should stay responsive.\r\n";
    if (!frontEndWorkspace.placeNote.empty()) starting += frontEndWorkspace.placeNote + "\r\n";
    setText(logBox, starting);
    monitorReset(monitor);
    followingFound = false;
    auto outcome = std::make_shared<StartOutcome>();
    outcome->port = job.port;
    flashStart = outcome;
    HWND window = mainHwnd;
    if (Error err = startBackgroundTask([job, outcome, window] { startFlashWorker(job, *outcome, window); })) {
        outcome->err = err.text();
        onFlashStartFailed();
    }
}

void startFlashWorker(const FlashJob& job, StartOutcome& outcome, HWND window) {
    auto reportStartFailure = [&](const Error& err) {
        outcome.err = err.text();
        procPostMessageW(window, WM_APP_FLASH_START_FAIL, 0, 0);
    };

    const Workspace& ws = job.workspace;
    if (std::optional<JobLockHolder> running = jobLockHolder(ws))
        return reportStartFailure(Error("A flash is already running" +
                                        (running->port.empty() ? std::string()
                                                               : " on " + running->port + " (started " +
                                                                     running->started + ")")));
    if (Error err = makeDirs(ws.dir, kDirMode)) return reportStartFailure(err);
    (void)writeLogHeader(ws.logFile);
    writeStatus(ws.statusFile, "starting", "Starting flash worker", 0);
    if (Error err = writeJobFile(job)) return reportStartFailure(err);

    Result<std::string> self = selfExePath();
    if (self.err) return reportStartFailure(self.err);
    if (Error err = outcome.worker.start(self.value, {"--flash-worker", ws.jobFile}, ws.dir))
        return reportStartFailure(err);

    outcome.err.clear();
    procPostMessageW(window, WM_APP_FLASH_START_OK, 0, 0);
}

void onFlashStartOk() {
    monitorStarted(monitor);
    stationJobRunning(flashStart->port);
    setText(statusLbl, "Flashing...");
    procSetTimer(mainHwnd, timerWorker, kMonitorIntervalMs, nullptr);
    updateLogBox();
}

void onFlashStartFailed() {
    monitor.workerActive = false;
    setText(statusLbl, "Start failed");
    const std::string text = startFailedLogText(flashStart->err);
    setText(logBox, text);
    stationJobEnded("Start failed", text);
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
    if (std::optional<std::string> text = logBoxChange(monitor, readStatus(frontEndWorkspace.statusFile))) showInLogBox(*text);
}

void pollWorker() {
    WorkerProbe worker{
        [] { return readStatus(frontEndWorkspace.statusFile); },
        [] { return flashStart->worker.exitCode(); },
    };
    if (followingFound) worker.endedUnseen = [] { return !jobLockHolder(frontEndWorkspace); };
    TickStep step = pollStep(monitor, worker);
    switch (step.kind) {
    case TickStep::Kind::Idle:
        return;
    case TickStep::Kind::Running:
        updateLogBox();
        stationKeepCancelRequest();
        return;
    case TickStep::Kind::Finished:
    case TickStep::Kind::WorkerStopped:
        procKillTimer(mainHwnd, timerWorker);
        if (step.kind == TickStep::Kind::Finished)
            updateLogBox();
        else
            showInLogBox(step.logText);
        if (!step.statusLine.empty()) setText(statusLbl, step.statusLine);
        stationJobEnded(step.statusLine, monitor.lastLogDisplay);
        return;
    }
}

void followRunningWorker(const JobLockHolder& holder) {
    monitorReset(monitor);
    monitorStarted(monitor);
    followingFound = true;
    // No process of this window's: the monitor asks the lock instead.
    flashStart = std::make_shared<StartOutcome>();
    flashStart->port = holder.port;
    stationJobRunning(holder.port);
    if (!holder.port.empty()) setPortText(holder.port);
    setText(statusLbl, holder.port.empty() ? "Flashing..."
                                           : "Flashing " + holder.port + " (started " + holder.started + ")");
    procSetTimer(mainHwnd, timerWorker, kMonitorIntervalMs, nullptr);
    updateLogBox();
}
