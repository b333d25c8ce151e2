#include "engine/flash/job_lock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "common/text.h"
#include "platform/fs.h"

namespace {

// A window that looks at the lock holds it for a moment: a worker that finds
// it held tries again before it believes it.
constexpr int kTakeAttempts = 10;
constexpr auto kTakeRetry = std::chrono::milliseconds(50);

std::string localTimeHHMM() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buf[8];
    std::strftime(buf, sizeof buf, "%H:%M", &local);
    return buf;
}

std::string runningText(const std::optional<JobLockHolder>& holder) {
    if (!holder || holder->port.empty()) return "A flash is already running";
    return "A flash is already running on " + holder->port + " (started " + holder->started + ")";
}

}  // namespace

std::string jobLockText(const JobLockHolder& holder) {
    return "port " + holder.port + "\nstarted " + holder.started + "\n";
}

std::optional<JobLockHolder> parseJobLockText(const std::string& text) {
    JobLockHolder h;
    for (const std::string& line : splitLines(text)) {
        if (line.rfind("port ", 0) == 0) h.port = line.substr(5);
        if (line.rfind("started ", 0) == 0) h.started = line.substr(8);
    }
    if (h.port.empty() || h.started.empty()) return std::nullopt;
    return h;
}

Result<JobLock> takeJobLock(const Workspace& ws, const std::string& port) {
    Result<JobLock> r;
    const std::string content = jobLockText({port, localTimeHHMM()});
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
        FileLock file;
        Result<bool> taken = file.take(ws.lockPath, content);
        if (taken.err) {
            r.err = taken.err;
            return r;
        }
        if (taken.value) {
            r.value = JobLock(std::move(file));
            return r;
        }
        std::this_thread::sleep_for(kTakeRetry);
    }
    r.err = Error(runningText(jobLockHolder(ws)));
    return r;
}

std::optional<JobLockHolder> jobLockHolder(const Workspace& ws) {
    if (!fileLockHeld(ws.lockPath)) return std::nullopt;
    // Held, but its text not (yet) written: a holder all the same, one
    // whose port and time are not known.
    Result<std::string> text = readFile(ws.lockPath);
    std::optional<JobLockHolder> holder = text.err ? std::nullopt : parseJobLockText(text.value);
    return holder ? holder : JobLockHolder{};
}
