// Flash and the job monitor: reading the form into a job, starting the
// hidden worker from a background task, and following its status file
// every 1500 ms until it reports "done" or "failed".
#pragma once
#ifdef _WIN32

#include <string>

#include "engine/flash/job_lock.h"
#include "engine/job/job.h"
#include "gui/system_functions.h"
#include "platform/process.h"

// What a start task leaves for the window thread: the error text of a
// failed start, and the worker process it started.
struct StartOutcome {
    std::string port;  // the job's
    std::string err;
    DetachedProcess worker;
};

// Flash pressed (window thread): refuses a blank port with a message box,
// else disables Flash and starts the start task.
void startFlash();
// The start task: workspace, log header, "starting" status, job file, then
// the worker process; nothing at all while another worker of the workspace
// runs, whose files these are. Writes only into outcome, then posts
// WM_APP_FLASH_START_OK or WM_APP_FLASH_START_FAIL to window.
void startFlashWorker(const FlashJob& job, StartOutcome& outcome, HWND window);
// The handlers of the start task's two messages (window thread).
void onFlashStartOk();
void onFlashStartFailed();
// One tick of the monitor's timer (window thread).
void pollWorker();
// Follows a worker of the workspace that runs without this window (one
// started by a window closed since, or another window's): its status in the
// log box until it ends.
void followRunningWorker(const JobLockHolder& holder);
// Shows the status file's message in the log box when it has changed.
void updateLogBox();

#endif
