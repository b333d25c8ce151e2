// "--flash-worker <job file>": the hidden process the front end starts for
// each flash. Reads the job, unpacks the payload into its workspace (beside
// the executable, or where workspace_place.h moves it, which the log then
// says), opens the job log and runs the flash pipeline; an unpacking that
// failed fails the job. Reports through the status file, the job log and its
// exit code.
#pragma once

#include <string>

// Exit codes of a worker run.
enum WorkerExit : int {
    kWorkerOk = 0,
    kWorkerFailed = 1,
    kWorkerJobUnreadable = 2,
    kWorkerJobUndecodable = 3,
    kWorkerLogUnopenable = 4,
};

// The whole run for the job file at configPath; returns 0 to 4.
int workerMode(const std::string& configPath);
