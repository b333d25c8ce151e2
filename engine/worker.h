// The flash worker: one hidden process run, from the job file to an uploaded
// firmware. Reports through the status file, the job log and its exit code.
#pragma once

#include <string>
#include <vector>

#include "launcher/job_files.h"

// Exit codes of a worker run.
enum WorkerExit : int {
    kWorkerOk = 0,
    kWorkerFailed = 1,
    kWorkerJobUnreadable = 2,
    kWorkerJobUndecodable = 3,
    kWorkerLogUnopenable = 4,
};

// The board platform and fully qualified board name for a job's Board: only
// the exact text "esp32" selects the ESP32.
struct BoardTarget {
    std::string core;
    std::string fqbn;
};
BoardTarget boardTarget(const std::string& board);

// One tool step: its label and the arguments after the tool's path.
struct ToolStep {
    std::string label;
    std::vector<std::string> args;
};
// The steps of a flash, in order; the Ethernet library step only for a LAN
// of exactly "w5500".
std::vector<ToolStep> toolSteps(const FlashConfig& cfg, const std::string& boardIndexList);

// Runs the whole pipeline for the job file at configPath; returns 0 to 4.
int workerMode(const std::string& configPath);
