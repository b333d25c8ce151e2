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

// One tool step: its label, the arguments after the tool's path, and the
// output that fails it even when the tool exits with 0.
struct ToolStep {
    std::string label;
    std::vector<std::string> args;
    std::vector<std::string> failureMarkers = {};
};

// esptool's fatal-error lines: "A fatal esptool.py error occurred: ..."
// (esptool 3) and "A fatal error occurred: ..." (esptool 4 and 5). The
// ESP8266 core's upload script catches that error and still exits with 0, so
// the upload step fails on these lines.
extern const std::vector<std::string> kUploadFailureMarkers;
// The steps of a flash, in order; the Ethernet library step only for a LAN
// of exactly "w5500".
std::vector<ToolStep> toolSteps(const FlashConfig& cfg, const std::string& boardIndexList);

// Runs the whole pipeline for the job file at configPath; returns 0 to 4.
int workerMode(const std::string& configPath);
