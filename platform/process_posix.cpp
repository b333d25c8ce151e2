#include "platform/process.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static Error sysError(const std::string& op, int err) { return Error(op + ": " + std::strerror(err)); }

// Resetting the descriptor makes a second call harmless. start relies on this, as the destructor
// closes the same members again, and by then the number could belong to another open file.
static void closeFd(intptr_t& fd) {
    if (fd >= 0) ::close(static_cast<int>(fd));
    fd = -1;
}

PipeReader::~PipeReader() { closeFd(handle_); }

Result<size_t> PipeReader::read(char* buf, size_t n) {
    Result<size_t> r;
    // A signal that interrupts the read is not an error, so the read is repeated. A short count is
    // normal for a pipe and goes to the caller as it is.
    for (;;) {
        ssize_t got = ::read(static_cast<int>(handle_), buf, n);
        if (got >= 0) {
            r.value = static_cast<size_t>(got);
            return r;
        }
        if (errno != EINTR) {
            r.err = sysError("read pipe", errno);
            return r;
        }
    }
}

ChildProcess::~ChildProcess() {
    closeFd(outWrite_);
    closeFd(errWrite_);
}

// Both ends close-on-exec, so no other child started meanwhile (from another
// thread) keeps a write end open and holds off the end of the stream.
static Error makePipe(intptr_t& readEnd, intptr_t& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return sysError("pipe", errno);
    readEnd = fds[0];
    writeEnd = fds[1];
    return Error();
}

Error ChildProcess::makePipes() {
    Error err = makePipe(out_.handle_, outWrite_);
    if (err) return err;
    // If the second pipe fails, the first stays in the members and is closed by the destructors.
    return makePipe(err_.handle_, errWrite_);
}

// The argument vector posix_spawn wants: the program, its arguments, null.
static std::vector<char*> spawnArgv(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// This process's environment with extra's variables added or replaced, as
// "NAME=value" texts.
static std::vector<std::string> childEnvironment(const std::vector<EnvVar>& extra) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // With LANG set to "C" in extra, an inherited "LANG=..." entry is dropped here and
        // "LANG=C" is appended below, so the child does not find two values for one name.
        for (const EnvVar& v : extra) replaced = replaced || name == v.name;
        if (!replaced) out.emplace_back(entry);
    }
    for (const EnvVar& v : extra) out.push_back(v.name + "=" + v.value);
    return out;
}

Error ChildProcess::start(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<EnvVar>& extraEnv) {
    std::vector<char*> argv = spawnArgv(exe, args);
    std::vector<std::string> envTexts;
    std::vector<char*> envp;
    if (!extraEnv.empty()) {
        envTexts = childEnvironment(extraEnv);
        for (std::string& e : envTexts) envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 1 and 2 clears close-on-exec on the copies the tool gets.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, static_cast<int>(outWrite_), 1);
    posix_spawn_file_actions_adddup2(&actions, static_cast<int>(errWrite_), 2);

    // A process group of its own, which endTree() ends with all it started.
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attrs, 0);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, &attrs, argv.data(), envp.empty() ? environ : envp.data());
    posix_spawnattr_destroy(&attrs);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(outWrite_);
    closeFd(errWrite_);
    if (rc != 0) return sysError("start " + exe, rc);
    process_ = pid;
    return Error();
}

Result<uint32_t> ChildProcess::wait() {
    Result<uint32_t> r;
    if (process_ < 0) {
        r.err = Error("wait: no process started");
        return r;
    }
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(static_cast<pid_t>(process_), &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        r.err = sysError("wait", errno);
        return r;
    }
    // Once collected, the pid may be given to an unrelated process. Forgetting it keeps
    // terminate() from killing that one and makes a second wait() report that no process was
    // started.
    process_ = -1;
    if (WIFEXITED(status)) {
        r.value = static_cast<uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        // Death by signal is an error here, so after terminate() wait() gives "killed by signal 9"
        // and no exit code.
        r.err = Error("killed by signal " + std::to_string(WTERMSIG(status)));
    } else {
        r.err = Error("wait: unexpected child state");
    }
    return r;
}

DetachedProcess::~DetachedProcess() = default;

Error DetachedProcess::start(const std::string& exe, const std::vector<std::string>& args,
                             const std::string& workDir) {
    // Both are cleared before the spawn, so after a failed start exitCode() does not answer for
    // the earlier process.
    process_ = kNoHandle;
    ended_.reset();
    std::vector<char*> argv = spawnArgv(exe, args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return sysError("start " + exe, rc);
    process_ = pid;
    return Error();
}

std::optional<uint32_t> DetachedProcess::exitCode() {
    // A child can be collected only once, so its code is kept in ended_ and later calls answer
    // from there without asking the system again.
    if (ended_ || process_ == kNoHandle) return ended_;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(static_cast<pid_t>(process_), &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    // 0 means that the child still runs, a negative value that the system cannot tell; the caller
    // gets nothing in both cases. A process killed by signal 9 gives 128 + 9 = 137 below.
    if (got <= 0) return std::nullopt;
    if (WIFEXITED(status))
        ended_ = static_cast<uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        ended_ = 128u + static_cast<uint32_t>(WTERMSIG(status));
    return ended_;
}

Error ChildProcess::terminate() {
    if (process_ < 0) return Error("terminate: no process started");
    // process_ is kept, since the killed child still has to be collected by wait().
    if (::kill(static_cast<pid_t>(process_), SIGKILL) != 0) return sysError("terminate", errno);
    return Error();
}

Error ChildProcess::endTree() {
    if (process_ < 0) return Error("terminate: no process started");
    if (::kill(-static_cast<pid_t>(process_), SIGKILL) != 0) return sysError("terminate", errno);
    return Error();
}
