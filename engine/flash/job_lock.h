// One job at a time per workspace. The worker that runs a flash holds the
// workspace's lock file (worker.lock) for the whole job; the lock is the
// open file's, so the system lets go of it when the worker ends in any way,
// and a lock left by a killed worker counts as free. Inside, the file names
// the holder's port and start time, for the refusal and for a window that
// attaches to the running job.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "engine/job/workspace.h"
#include "platform/file_lock.h"

struct JobLockHolder {
    std::string port;     // "COM5"
    std::string started;  // local time, "10:42"
    bool operator==(const JobLockHolder&) const = default;
};

// The lock of a running job; released when the object goes.
class JobLock {
public:
    JobLock() = default;
    JobLock(JobLock&&) noexcept = default;
    JobLock& operator=(JobLock&&) noexcept = default;

    // false when the lock file could not be used at all (a folder the
    // worker cannot write): the job then runs unguarded, and note() says why.
    bool held() const { return file_.held(); }
    const std::string& note() const { return note_; }

private:
    friend Result<JobLock> takeJobLock(const Workspace& ws, const std::string& port);
    FileLock file_;
    std::string note_;
};

// Takes the workspace's lock for a job on port, writes the port and the
// local start time into it and removes a cancel request left from an
// earlier job. A lock held by another live worker is tried again for half a
// second (a window looking who holds it holds it for a moment too), then
// refused: "A flash is already running on COM5 (started 10:42)". A lock file
// that cannot be opened is no refusal: the lock comes back not held.
Result<JobLock> takeJobLock(const Workspace& ws, const std::string& port);

// Who holds the workspace's lock: the holder's port and start time while a
// live worker holds it, nothing when no one does (no lock file, or one that
// a finished or killed worker left).
std::optional<JobLockHolder> jobLockHolder(const Workspace& ws);

// The refusal for a lock that holder holds.
std::string jobLockRefusal(const JobLockHolder& holder);

// The lock file's content: "port=COM5\nstarted=10:42\n"; line ends in the
// port are left out. Reading gives nothing for a text without both lines.
std::string jobLockText(const JobLockHolder& holder);
std::optional<JobLockHolder> parseJobLockText(std::string_view text);
