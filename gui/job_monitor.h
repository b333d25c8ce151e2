// The flash job monitor's state and what it decides: which text the log box
// shows, and what one tick of the monitor's timer does. The window code
// carries the decisions out; here they are free of Windows calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "launcher/job_files.h"

struct JobMonitor {
    bool workerActive = false;   // following a started worker
    bool finalShown = false;     // the final text is on the status line
    std::string lastLogDisplay;  // the last text put into the log box
};

// Flash accepted: a new job begins.
void monitorReset(JobMonitor& m);
// The worker process was started: ticks now follow it.
void monitorStarted(JobMonitor& m);

// The log box's text for a status record: its message trimmed, "Ready" when
// that is empty. Returns the text when it differs from what the log box
// shows (and records it as shown), nothing when the box is to stay as it is.
std::optional<std::string> logBoxChange(JobMonitor& m, const WorkerStatus& status);

// What the monitor can ask about the worker.
struct WorkerProbe {
    std::function<WorkerStatus()> readStatus;          // the status file's record
    std::function<std::optional<uint32_t>()> exitCode;  // the exit code once the process has ended
    // For a worker this window did not start (it found it running): whether
    // it has gone, its exit code unknown. Not set for the window's own.
    std::function<bool()> endedUnseen = nullptr;
};

struct TickStep {
    enum class Kind {
        Idle,           // no job followed: nothing to do
        Running,        // still running: bring the log box up to date
        Finished,       // "done" or "failed": stop the timer, log box, enable Flash, status line
                        // ("Flash complete", "Flash failed", or "Flash cancelled" for a job the
                        // window's Cancel ended)
        WorkerStopped,  // the process ended without a final status: as Finished, with logText
    };
    Kind kind = Kind::Idle;
    std::string statusLine;  // Finished, WorkerStopped: the status line's text; empty leaves it
    std::string logText;     // WorkerStopped: the log box's text
};

// One tick of the monitor's timer. A worker that has ended while its status
// is not final gets one more read of the status, so that a final status
// written just before the exit still wins; if it is still not final the job
// ends by the process's exit code: 0 ended well without a final status, 5
// was refused as another job ran, any other is failed. A cancelled job's
// status line is "Flash cancelled".
TickStep pollStep(JobMonitor& m, const WorkerProbe& worker);

// The log box's text after a failed worker start.
std::string startFailedLogText(const std::string& error);
