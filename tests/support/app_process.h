// Running the product as its own process, from a copy of the built
// executable in a folder of the test's, as an operator would.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "platform/process.h"

// The built product's file name.
std::string appFileName();

// Copies an executable (or a DLL) byte for byte.
Error copyExecutable(const std::string& from, const std::string& to);

// A started child whose output is drained in the background, so that the
// test can watch what it does and end it when it likes.
class RunningProcess {
public:
    RunningProcess() = default;
    // Ends and collects a child that is still running.
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    Error start(const std::string& exe, const std::vector<std::string>& args);
    Error terminate() { return child_.terminate(); }
    // Waits for the end; the exit code.
    Result<uint32_t> wait();
    // Waits for the end at most limit; a child still running then is ended
    // (as terminate() does), hung is set, and its code is what the
    // termination left.
    Result<uint32_t> waitAtMost(std::chrono::milliseconds limit, bool& hung);

private:
    ChildProcess child_;
    std::thread out_, err_;
    bool running_ = false;
};

// Runs exe with args to its end; its exit code.
Result<uint32_t> runProcess(const std::string& exe, const std::vector<std::string>& args);

// Ends the process with that id at once, as an operator's kill or Task
// Manager's End task does (on Windows with exit code 1).
Error killProcess(uint32_t pid);

// Whether the process with that id still runs (one that has ended but not
// been collected yet counts as ended).
bool processRunning(uint32_t pid);

// Asks done() every few milliseconds until it holds or limit has passed;
// whether it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
