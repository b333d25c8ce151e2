/*
 * Decides what a tick of the job monitor should show, without touching a window itself. The caller
 * resets the monitor, marks it started and then calls pollStep on each timer tick; the answer is a
 * TickStep that the caller carries out. JobMonitor holds what lasts between ticks, including the
 * last log text, which logBoxChange uses to drop repeats. Finding the end clears workerActive, so
 * later ticks come back as the default step.
 */
#include "gui/job_monitor.h"

#include "common/text.h"
#include "engine/toolchain/cancel.h"
#include "launcher/worker_mode.h"

void monitorReset(JobMonitor& m) {
    m.workerActive = false;
    m.finalShown = false;
    m.lastLogDisplay.clear();
}

void monitorStarted(JobMonitor& m) {
    m.workerActive = true;
    m.finalShown = false;
}

std::optional<std::string> logBoxChange(JobMonitor& m, const WorkerStatus& status) {
    std::string text = trimSpace(status.Message);
    if (text.empty()) text = "Ready";
    if (text == m.lastLogDisplay) return std::nullopt;
    m.lastLogDisplay = text;
    return text;
}

static bool isFinal(const WorkerStatus& s) { return s.State == "done" || s.State == "failed"; }

static std::string finalStatusLine(const WorkerStatus& s) {
    if (s.State == "done") return "Flash complete";
    // A cancelled job also ends in the state "failed"; only its exact message tells it apart.
    return s.Message == kFlashCancelled ? kFlashCancelled : "Flash failed";
}

TickStep pollStep(JobMonitor& m, const WorkerProbe& worker) {
    TickStep step;
    // A tick already queued when the timer was stopped ends here.
    if (!m.workerActive) return step;

    WorkerStatus status = worker.readStatus();
    std::optional<uint32_t> exitCode;
    if (!isFinal(status)) {
        exitCode = worker.exitCode();
        // No exit code means the process still runs or was not started by this window. endedUnseen
        // settles the second case; it is set only for a found worker, and calling it while empty
        // would throw.
        if (!exitCode && !(worker.endedUnseen && worker.endedUnseen())) {
            step.kind = TickStep::Kind::Running;
            return step;
        }
        // The worker may write its final status and exit between the first reading and the exit
        // check. Without this second reading, such a job would be reported as stopped.
        status = worker.readStatus();
    }

    m.workerActive = false;
    bool firstEnd = !m.finalShown;
    m.finalShown = true;
    if (isFinal(status)) {
        step.kind = TickStep::Kind::Finished;
        if (firstEnd) step.statusLine = finalStatusLine(status);
        return step;
    }
    step.kind = TickStep::Kind::WorkerStopped;
    if (!exitCode) {
        // A worker this window found running has gone; its exit code is not
        // to be had.
        if (firstEnd) step.statusLine = "Flash failed";
        step.logText = "Flash worker stopped unexpectedly.";
    } else if (*exitCode == kWorkerOk) {
        // The job ended well, but its last status could not be written (a
        // scanner held the file past the worker's retries).
        if (firstEnd) step.statusLine = "Flash ended";
        step.logText = "Flash worker ended without a final status \xe2\x80\x94 see the log";
    } else if (*exitCode == kWorkerBusy) {
        if (firstEnd) step.statusLine = "Flash not started";
        step.logText = "Another flash is running in this workspace; this one was not started \xe2\x80\x94 see the log";
    } else {
        if (firstEnd) step.statusLine = "Flash failed";
        step.logText = "Flash worker stopped unexpectedly (exit code " + std::to_string(*exitCode) + ").";
    }
    // Recorded here because this text bypasses logBoxChange, and pollWorker hands lastLogDisplay
    // to stationJobEnded.
    m.lastLogDisplay = step.logText;
    return step;
}

std::string startFailedLogText(const std::string& error) {
    return "Cannot start flash worker:\r\n" + (error.empty() ? std::string("Cannot start flash worker") : error);
}
