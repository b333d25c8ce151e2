// "--flash-worker <job file>": the hidden process the front end starts for
// each flash. Reads the job, takes its workspace's lock (one job at a time),
// unpacks the payload into the workspace (beside the executable, or where
// workspace_place.h moves it, which the log then says), opens the job log
// and runs the flash pipeline with the PC kept awake; an unpacking that
// failed fails the job. Reports through the status file, the job log and
// its exit code.
#pragma once

#include <string>

// Exit codes of a worker run.
enum WorkerExit : int {
    kWorkerOk = 0,
    kWorkerFailed = 1,
    kWorkerJobUnreadable = 2,
    kWorkerJobUndecodable = 3,
    kWorkerLogUnopenable = 4,
    // Another worker runs a job in the same workspace: this one touched
    // nothing but a line in the job log, and left the status to that job.
    kWorkerBusy = 5,
};

// The whole run for the job file at configPath; returns 0 to 5.
int workerMode(const std::string& configPath);
