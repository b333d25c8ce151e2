#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// flock locks belong to the open file: a second descriptor of the same file
// in this process conflicts with the first, as another process would.

Result<bool> FileLock::take(const std::string& path, std::string_view content) {
    Result<bool> r;
    release();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        r.err = Error("open " + path + ": " + std::strerror(errno));
        return r;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno;
        ::close(fd);
        if (code != EWOULDBLOCK) r.err = Error("lock " + path + ": " + std::strerror(code));
        return r;
    }
    // The content only tells who holds the lock: should it not fit on the
    // disk, the lock holds all the same.
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, content.data(), content.size(), 0);
    handle_ = fd;
    r.value = true;
    return r;
}

void FileLock::release() {
    if (handle_ == kNoHandle) return;
    ::close(static_cast<int>(handle_));  // the lock goes with the descriptor
    handle_ = kNoHandle;
}

bool fileLockHeld(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
