#include "platform/file_lock.h"

#include <windows.h>

#include "platform/win_text.h"

// The lock is a byte range far past the content, so that readers of the
// content never meet it. Windows releases a process's byte-range locks
// when the process ends.
static constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

static bool lockRange(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

static void unlockRange(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(h, 0, 1, 0, &at);
}

static HANDLE openShared(const std::string& path, DWORD access, DWORD disposition) {
    return CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

Result<bool> FileLock::take(const std::string& path, std::string_view content) {
    Result<bool> r;
    release();
    HANDLE h = openShared(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        r.err = Error("open " + path + ": " + windowsErrorText(GetLastError()));
        return r;
    }
    if (!lockRange(h)) {
        DWORD code = GetLastError();
        CloseHandle(h);
        if (code != ERROR_LOCK_VIOLATION) r.err = Error("lock " + path + ": " + windowsErrorText(code));
        return r;
    }
    // The content only tells who holds the lock: should it not fit on the
    // disk, the lock holds all the same.
    DWORD written = 0;
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(h))
        (void)WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    handle_ = reinterpret_cast<intptr_t>(h);
    r.value = true;
    return r;
}

void FileLock::release() {
    if (handle_ == kNoHandle) return;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    unlockRange(h);
    CloseHandle(h);
    handle_ = kNoHandle;
}

bool fileLockHeld(const std::string& path) {
    HANDLE h = openShared(path, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool held = !lockRange(h) && GetLastError() == ERROR_LOCK_VIOLATION;
    if (!held) unlockRange(h);
    CloseHandle(h);
    return held;
}
