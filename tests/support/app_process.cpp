#include "support/app_process.h"

#include "platform/fs.h"

std::string appFileName() {
    std::string path = TALLY_APP_EXE;
    return path.substr(path.find_last_of('/') + 1);
}

Error copyExecutable(const std::string& from, const std::string& to) {
    Result<std::string> bytes = readFile(from);
    if (bytes.err) return bytes.err;
    return writeFile(to, bytes.value, 0755);
}

namespace {

void drain(PipeReader& pipe) {
    char buf[4096];
    for (;;) {
        Result<size_t> n = pipe.read(buf, sizeof buf);
        if (n.err || n.value == 0) break;
    }
}

}  // namespace

RunningProcess::~RunningProcess() {
    if (!running_) return;
    (void)terminate();
    (void)wait();
}

Error RunningProcess::start(const std::string& exe, const std::vector<std::string>& args) {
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

Result<uint32_t> runProcess(const std::string& exe, const std::vector<std::string>& args) {
    RunningProcess p;
    if (Error err = p.start(exe, args)) return {0, err};
    return p.wait();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
