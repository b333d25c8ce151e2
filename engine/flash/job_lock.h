// One flash at a time per workspace: the running worker holds the lock file
// (Workspace::lockPath) with its port and start time written inside. The
// system lets go of the lock when the worker ends, however it ends, so a
// file left by a killed worker counts as free. The window reads the holder
// to follow a job it did not start.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "engine/job/workspace.h"
#include "platform/file_lock.h"

// Both empty when the holder has not written them yet.
struct JobLockHolder {
    std::string port;     // "COM5"
    std::string started;  // local time, "10:42"
    bool operator==(const JobLockHolder&) const = default;
};

// Held while the object lives.
class JobLock {
public:
    JobLock() = default;
    explicit JobLock(FileLock file) : file_(std::move(file)) {}
    bool held() const { return file_.held(); }

private:
    FileLock file_;
};

// Takes the workspace's lock for a job on port. Fails, when another live
// worker holds it, with "A flash is already running on COM5 (started 10:42)"
// (after a few tries: a window reading the holder holds the lock for a
// moment).
Result<JobLock> takeJobLock(const Workspace& ws, const std::string& port);

// The holder while a live worker holds the lock; nothing otherwise.
std::optional<JobLockHolder> jobLockHolder(const Workspace& ws);

// The lock file's content for a holder, and back; nothing from text that is
// not such content.
std::string jobLockText(const JobLockHolder& holder);
std::optional<JobLockHolder> parseJobLockText(const std::string& text);
