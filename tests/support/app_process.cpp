/*
 * Starts a child process with both output pipes read by threads of their own, and collects it by
 * joining those threads before asking for the exit code. The waits, the destructor and runProcess
 * all go through wait(). The free functions beside it act on any process by its id, or poll a
 * condition.
 */
#include "support/app_process.h"

#include <condition_variable>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#endif

#include "platform/fs.h"
#include "support/source_path.h"

std::string appFileName() {
    std::string path = appExePath();
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    return path.substr(path.find_last_of('/') + 1);
}

Error copyExecutable(const std::string& from, const std::string& to) {
    Result<std::string> bytes = readFile(from);
    if (bytes.err) return bytes.err;
    return writeFile(to, bytes.value, 0755);
}

namespace {

// The output is thrown away, but it must be read: a child whose pipe is full would block in its
// write and never end.
void drain(PipeReader& pipe) {
    char buf[4096];
    for (;;) {
        Result<size_t> n = pipe.read(buf, sizeof buf);
        if (n.err || n.value == 0) break;
    }
}

}  // namespace

// Terminating comes first because wait() joins the drain threads, which finish only once the pipes
// close.
RunningProcess::~RunningProcess() {
    if (!running_) return;
    (void)terminate();
    (void)wait();
}

Error RunningProcess::start(const std::string& exe, const std::vector<std::string>& args) {
    // On either early return no thread exists and running_ is still false, so the destructor has
    // nothing to end.
    if (Error err = child_.makePipes()) return err;
    if (Error err = child_.start(exe, args)) return err;
    running_ = true;
    out_ = std::thread(drain, std::ref(child_.stdoutPipe()));
    err_ = std::thread(drain, std::ref(child_.stderrPipe()));
    return Error();
}

Result<uint32_t> RunningProcess::wait() {
    if (out_.joinable()) out_.join();
    if (err_.joinable()) err_.join();
    running_ = false;
    return child_.wait();
}

Result<uint32_t> RunningProcess::waitAtMost(std::chrono::milliseconds limit, bool& hung) {
    hung = false;
    std::mutex mu;
    std::condition_variable cv;
    bool ended = false;
    Result<uint32_t> rc;
    // wait() has no time limit, so it runs on a thread of its own while this one watches the
    // clock.
    std::thread waiter([&] {
        Result<uint32_t> got = wait();
        std::lock_guard<std::mutex> lock(mu);
        rc = got;
        ended = true;
        cv.notify_one();
    });
    {
        std::unique_lock<std::mutex> lock(mu);
        // Testing ended also covers a child that finished before this wait began, when the
        // notification had no listener.
        if (!cv.wait_for(lock, limit, [&] { return ended; })) {
            hung = true;
            (void)child_.terminate();
        }
    }
    // Joined after mu is released, since the waiter needs it to store the result; rc is then read
    // with no other thread left.
    waiter.join();
    return rc;
}

Error killProcess(uint32_t pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!h) return Error("OpenProcess " + std::to_string(pid) + " failed: " + std::to_string(GetLastError()));
    BOOL ok = TerminateProcess(h, 1);
    // Read before CloseHandle, which may change the last error.
    DWORD code = GetLastError();
    CloseHandle(h);
    if (!ok) return Error("TerminateProcess " + std::to_string(pid) + " failed: " + std::to_string(code));
#else
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return Error("kill " + std::to_string(pid) + ": " + std::strerror(errno));
#endif
    return Error();
}

bool processRunning(uint32_t pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    // A process handle is signalled once the process ends, so a zero wait that times out means it
    // still runs.
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
#else
    // "pid (name) S ...": the state follows the name's closing parenthesis.
    Result<std::string> stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.err) return false;
    // The last parenthesis is sought because the name may hold one: in "42 (a) b) S" it is at 8
    // and the state at 10.
    size_t close = stat.value.rfind(')');
    return close != std::string::npos && close + 2 < stat.value.size() && stat.value[close + 2] != 'Z' &&
           stat.value[close + 2] != 'X';
#endif
}

Result<uint32_t> runProcess(const std::string& exe, const std::vector<std::string>& args) {
    RunningProcess p;
    if (Error err = p.start(exe, args)) return {0, err};
    return p.wait();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Asked before the clock is read, so done() is tried at least once even with a limit of
        // zero.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
