#include "engine/flash/job_lock.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/text.h"
#include "platform/fs.h"
#include "platform/system_info.h"

namespace {

using namespace std::chrono_literals;

// How long a lock that is held is tried again before the job is refused,
// and how often.
constexpr auto kRetryFor = 500ms;
constexpr auto kRetryEvery = 25ms;

std::string hourMinute(const LocalTime& t) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    return buf;
}

// The holder as its file names it. A holder that has just taken the lock
// may not have written it yet: read again for a moment before giving up on
// the content (the lock is held all the same).
JobLockHolder readHolder(const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + 250ms;
    for (;;) {
        if (std::optional<JobLockHolder> h = parseJobLockText(readFile(path).value)) return *h;
        if (std::chrono::steady_clock::now() >= until) return JobLockHolder{};
        std::this_thread::sleep_for(kRetryEvery);
    }
}

}  // namespace

std::string jobLockText(const JobLockHolder& holder) {
    std::string port;
    for (char c : holder.port)
        if (c != '\r' && c != '\n') port += c;
    return "port=" + port + "\nstarted=" + holder.started + "\n";
}

std::optional<JobLockHolder> parseJobLockText(std::string_view text) {
    std::optional<std::string> port, started;
    for (std::string line : splitLines(text)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("port=")) port = line.substr(5);
        if (line.starts_with("started=")) started = line.substr(8);
    }
    if (!port || !started) return std::nullopt;
    return JobLockHolder{*port, *started};
}

std::string jobLockRefusal(const JobLockHolder& holder) {
    std::string text = "A flash is already running on " + (holder.port.empty() ? std::string("this PC") : holder.port);
    if (!holder.started.empty()) text += " (started " + holder.started + ")";
    return text;
}

Result<JobLock> takeJobLock(const Workspace& ws, const std::string& port) {
    Result<JobLock> r;
    (void)makeDirs(ws.dir, 0755);
    const auto until = std::chrono::steady_clock::now() + kRetryFor;
    for (;;) {
        Result<bool> taken = r.value.file_.tryLock(ws.lockPath, true);
        if (taken.err) {
            r.value.note_ = "the workspace lock could not be taken (" + taken.err.text() + "): this job runs unguarded";
            return r;
        }
        if (taken.value) break;
        if (std::chrono::steady_clock::now() >= until) {
            r.err = Error(jobLockRefusal(readHolder(ws.lockPath)));
            return r;
        }
        std::this_thread::sleep_for(kRetryEvery);
    }
    if (Error err = r.value.file_.setContent(jobLockText({port, hourMinute(localTimeNow())})))
        r.value.note_ = "the workspace lock does not name this job (" + err.text() + ")";
    // A cancel request left from an earlier job is not meant for this one.
    (void)removeFile(ws.cancelPath);
    return r;
}

std::optional<JobLockHolder> jobLockHolder(const Workspace& ws) {
    FileLock probe;
    Result<bool> taken = probe.tryLock(ws.lockPath, false);
    if (taken.err || taken.value) return std::nullopt;  // no lock file, or no one holds it
    return readHolder(ws.lockPath);
}
