#include "platform/process.h"

#include <windows.h>

#include <chrono>
#include <vector>

#include "common/lock_retry.h"
#include "platform/win_text.h"

static Error sysError(const std::string& op, DWORD code) { return Error(op + ": " + windowsErrorText(code)); }

static HANDLE asHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

static void closeHandle(intptr_t& h) {
    if (h != -1) CloseHandle(asHandle(h));
    h = -1;
}

PipeReader::~PipeReader() { closeHandle(handle_); }

Result<size_t> PipeReader::read(char* buf, size_t n) {
    Result<size_t> r;
    DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(asHandle(handle_), buf, want, &got, nullptr)) {
        DWORD code = GetLastError();
        // The child closed its end: the normal end of the stream.
        if (code != ERROR_BROKEN_PIPE) r.err = sysError("read pipe", code);
        return r;
    }
    r.value = got;
    return r;
}

ChildProcess::~ChildProcess() {
    closeHandle(outWrite_);
    closeHandle(errWrite_);
    closeHandle(process_);
    closeHandle(job_);  // ends whatever of the tree still runs
}

// A Job object that ends every process in it when its last handle closes:
// so a worker ended from Task Manager takes the tool and its uploader with
// it, and the port is free again. Not inheritable: no child holds it open.
static HANDLE makeKillOnCloseJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Neither end is inheritable here; start() hands the write ends to the child
// through an explicit handle list, so no other child gets them.
static Error makePipe(intptr_t& readEnd, intptr_t& writeEnd) {
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, nullptr, 64 * 1024)) return sysError("pipe", GetLastError());
    readEnd = reinterpret_cast<intptr_t>(r);
    writeEnd = reinterpret_cast<intptr_t>(w);
    return Error();
}

Error ChildProcess::makePipes() {
    Error err = makePipe(out_.handle_, outWrite_);
    if (err) return err;
    return makePipe(err_.handle_, errWrite_);
}

// A start that failed but may pass a moment later. A virus scanner that is
// reading a program just unpacked (the tool, from its archive) holds it
// without sharing: starting it fails with a sharing or lock violation until
// the scan ends. And Wine now and then reports a child that ended while it
// was being loaded as an internal error; none of its own code ran, so
// starting it again runs it once.
static bool startMayPass(uint32_t code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_INTERNAL_ERROR;
}

// Starts exe hidden and without a console window, with the given standard
// handles. Only the handles in `inherited` pass to the child (an explicit
// handle list), so no other handle of this process leaks into it. An empty
// workDir keeps the current directory; an empty envBlock the inherited
// environment. With a job, the child starts suspended and runs only once it
// is in the job, so that nothing it starts escapes it; *inJob tells whether
// the job took it (Windows 7 refuses a second job to a process that is in
// one already: the child then runs outside). A start that may pass a
// moment later is tried again for up to kLockRetryBudget. The process
// handle, or an error.
static Result<intptr_t> startHidden(const std::string& exe, const std::vector<std::string>& args,
                                    const std::string& workDir, HANDLE in, HANDLE out, HANDLE err,
                                    std::vector<HANDLE> inherited, const std::wstring& envBlock = {},
                                    HANDLE job = nullptr, bool* inJob = nullptr) {
    Result<intptr_t> r{-1, Error()};
    const std::string op = "start " + exe;
    SIZE_T attrSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    std::vector<char> attrBuf(attrSize);
    auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize)) {
        r.err = sysError(op, GetLastError());
        return r;
    }
    if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
        r.err = sysError(op, GetLastError());
    } else {
        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
        si.StartupInfo.wShowWindow = SW_HIDE;
        si.StartupInfo.hStdInput = in;
        si.StartupInfo.hStdOutput = out;
        si.StartupInfo.hStdError = err;
        si.lpAttributeList = attrs;

        std::wstring app = widen(exe);
        std::wstring cmd = widen(windowsCommandLine(exe, args));
        std::wstring dir = widen(workDir);
        PROCESS_INFORMATION pi{};
        DWORD flags = CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
        if (!envBlock.empty()) flags |= CREATE_UNICODE_ENVIRONMENT;
        if (job) flags |= CREATE_SUSPENDED;
        const DWORD code = retryWhileHeld(
            [&]() -> uint32_t {
                return CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags,
                                      envBlock.empty() ? nullptr : const_cast<wchar_t*>(envBlock.c_str()),
                                      workDir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi)
                           ? 0
                           : GetLastError();
            },
            startMayPass, kLockRetryBudget, [](std::chrono::milliseconds ms) { Sleep(static_cast<DWORD>(ms.count())); });
        if (code == 0) {
            if (job) {
                const bool assigned = AssignProcessToJobObject(job, pi.hProcess) != 0;
                if (inJob) *inJob = assigned;
                ResumeThread(pi.hThread);
            }
            CloseHandle(pi.hThread);
            r.value = reinterpret_cast<intptr_t>(pi.hProcess);
        } else {
            r.err = sysError(op, code);
        }
    }
    DeleteProcThreadAttributeList(attrs);
    return r;
}

// The null device, opened inheritable for a child's standard handles.
static HANDLE openNullDevice(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's environment block with extra's variables added or
// replaced (names compared without regard to case), each entry ended by a
// NUL and the block by one more.
static std::wstring childEnvironment(const std::vector<EnvVar>& extra) {
    std::wstring block;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* e = env; e && *e; e += wcslen(e) + 1) {
        std::wstring entry(e);
        // Entries such as "=C:=C:\dir" start with '='; their name goes on to
        // the second one.
        std::wstring name = entry.substr(0, entry.find(L'=', 1));
        bool replaced = false;
        for (const EnvVar& v : extra)
            replaced = replaced || CompareStringOrdinal(name.c_str(), -1, widen(v.name).c_str(), -1, TRUE) == CSTR_EQUAL;
        if (!replaced) block += entry + L'\0';
    }
    if (env) FreeEnvironmentStringsW(env);
    for (const EnvVar& v : extra) block += widen(v.name + "=" + v.value) + L'\0';
    block += L'\0';
    return block;
}

Error ChildProcess::start(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<EnvVar>& extraEnv) {
    HANDLE nul = openNullDevice(GENERIC_READ);
    if (nul == INVALID_HANDLE_VALUE) return sysError("start " + exe, GetLastError());
    HANDLE out = asHandle(outWrite_), err = asHandle(errWrite_);
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const std::wstring envBlock = extraEnv.empty() ? std::wstring() : childEnvironment(extraEnv);
    closeHandle(job_);
    HANDLE job = makeKillOnCloseJob();
    bool inJob = false;
    Result<intptr_t> started = startHidden(exe, args, "", nul, out, err, {nul, out, err}, envBlock, job, &inJob);
    if (!started.err) process_ = started.value;
    if (job && inJob) {
        job_ = reinterpret_cast<intptr_t>(job);
    } else if (job) {
        CloseHandle(job);
    }
    CloseHandle(nul);
    closeHandle(outWrite_);
    closeHandle(errWrite_);
    return started.err;
}

Result<uint32_t> ChildProcess::wait() {
    Result<uint32_t> r;
    if (process_ == -1) {
        r.err = Error("wait: no process started");
        return r;
    }
    HANDLE h = asHandle(process_);
    DWORD code = 0;
    if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) {
        r.err = sysError("wait", GetLastError());
    } else if (!GetExitCodeProcess(h, &code)) {
        r.err = sysError("wait", GetLastError());
    } else {
        r.value = code;
    }
    closeHandle(process_);
    return r;
}

DetachedProcess::~DetachedProcess() { closeHandle(process_); }

Error DetachedProcess::start(const std::string& exe, const std::vector<std::string>& args,
                             const std::string& workDir) {
    closeHandle(process_);
    ended_.reset();
    // The null device is the only handle the program inherits.
    HANDLE nul = openNullDevice(GENERIC_READ | GENERIC_WRITE);
    if (nul == INVALID_HANDLE_VALUE) return sysError("start " + exe, GetLastError());
    Result<intptr_t> started = startHidden(exe, args, workDir, nul, nul, nul, {nul});
    if (!started.err) process_ = started.value;
    CloseHandle(nul);
    return started.err;
}

std::optional<uint32_t> DetachedProcess::exitCode() {
    if (ended_ || process_ == kNoHandle) return ended_;
    HANDLE h = asHandle(process_);
    DWORD code = 0;
    // The exit code alone cannot tell: a process may end with STILL_ACTIVE.
    if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code)) ended_ = code;
    return ended_;
}

Error ChildProcess::terminate() {
    if (process_ == -1) return Error("terminate: no process started");
    if (!TerminateProcess(asHandle(process_), 1)) return sysError("terminate", GetLastError());
    return Error();
}

Error ChildProcess::endTree() {
    if (job_ == kNoHandle) return terminate();  // the child runs outside a job: only it can be ended
    if (!TerminateJobObject(asHandle(job_), 1)) return sysError("terminate", GetLastError());
    return Error();
}
