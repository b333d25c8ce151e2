// Running the product as the flash worker of a job file, as the front end
// starts it, and waiting for its end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "support/app_process.h"

// A worker run that takes longer than this has hung (Wine is slow to start).
inline constexpr std::chrono::seconds kWorkerRunLimit{120};

inline void startWorker(RunningProcess& worker, const std::string& exe, const std::string& jobFile) {
    Error err = worker.start(exe, {"--flash-worker", jobFile});
    ASSERT_FALSE(err) << err.text();
}

// The worker's exit code; a worker still running after the limit fails the
// test and is ended.
inline uint32_t finishWorker(RunningProcess& worker, std::chrono::milliseconds limit = kWorkerRunLimit) {
    bool hung = false;
    Result<uint32_t> rc = worker.waitAtMost(limit, hung);
    EXPECT_FALSE(hung) << "the worker hung";
    EXPECT_FALSE(rc.err) << rc.err.text();
    return rc.value;
}

inline uint32_t runWorker(const std::string& exe, const std::string& jobFile) {
    RunningProcess worker;
    startWorker(worker, exe, jobFile);
    return finishWorker(worker);
}
