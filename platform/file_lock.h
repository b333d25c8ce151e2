// An exclusive lock on a file that the system releases when the process
// ends, however it ends (a crash, End task in Task Manager): the lock lives
// in the open file, never in the file's content. The file stays readable by
// everyone while it is held. One implementation per OS (file_lock_posix.cpp:
// flock; file_lock_win.cpp: LockFileEx on a byte far past the content).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(FileLock&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
        other.handle_ = kNoHandle;
    }
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = other.handle_;
            path_ = std::move(other.path_);
            other.handle_ = kNoHandle;
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the file (creating it when create is set) and takes the lock
    // without waiting. true: taken; false: another open file holds it (in
    // this process or another); an error when the file cannot be opened
    // (with create unset, also when it does not exist).
    Result<bool> tryLock(const std::string& path, bool create);
    // Replaces the file's content while the lock is held.
    Error setContent(std::string_view bytes);
    // Releases the lock and closes the file; the file stays.
    void release();
    bool held() const { return handle_ != kNoHandle; }

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;
    std::string path_;
};
