// A lock on a file that the system lets go of when the process holding it
// ends, however it ends: a killed or crashed holder leaves a file, never a
// lock. The file's content can be read while the lock is held. One
// implementation per OS (file_lock_posix.cpp, file_lock_win.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = other.handle_;
            other.handle_ = kNoHandle;
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on path, creating the file, and replaces the file's
    // content with content (as far as the disk lets it: the lock holds
    // without). value false: another process (or another FileLock) holds
    // it; the file is left as it is. err: the file cannot be opened.
    Result<bool> take(const std::string& path, std::string_view content);
    // Lets go of the lock; the file stays.
    void release();
    bool held() const { return handle_ != kNoHandle; }

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;
};

// Whether someone holds the lock on path; false as well when there is no
// such file or it cannot be opened.
bool fileLockHeld(const std::string& path);
