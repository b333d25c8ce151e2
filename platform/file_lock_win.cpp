#include "platform/file_lock.h"

#include <windows.h>

#include "platform/win_path.h"
#include "platform/win_text.h"

// Windows byte-range locks are mandatory: a locked range cannot be read by
// anyone else. So the lock is taken on one byte far past anything the file
// holds, and the content (the holder's port and start time) stays readable.
// The handle is not inheritable, so no tool the worker starts keeps the lock
// after the worker has gone; the system releases the lock with the handle.
static constexpr DWORD kLockOffsetHigh = 0x10;  // 64 GiB into the file

static Error sysError(const char* op, const std::string& path, DWORD code) {
    return Error(std::string(op) + " " + path + ": " + windowsErrorText(code));
}

Result<bool> FileLock::tryLock(const std::string& path, bool create) {
    release();
    Result<bool> r;
    // Shared for reading and writing, so that others can read the content
    // and try the lock themselves; not for deleting while it is open.
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        r.err = sysError("open", path, GetLastError());
        return r;
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        DWORD code = GetLastError();
        CloseHandle(h);
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) r.err = sysError("lock", path, code);
        return r;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    path_ = path;
    r.value = true;
    return r;
}

Error FileLock::setContent(std::string_view bytes) {
    if (handle_ == kNoHandle) return Error("write " + path_ + ": not locked");
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return sysError("write", path_, GetLastError());
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return sysError("write", path_, GetLastError());
        bytes.remove_prefix(written);
    }
    return Error();
}

void FileLock::release() {
    if (handle_ == kNoHandle) return;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(h, 0, 1, 0, &at);
    CloseHandle(h);
    handle_ = kNoHandle;
}
