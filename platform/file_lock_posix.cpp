#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// flock locks belong to the open file, not to the process: a second open in
// the same process conflicts too, as on Windows. Close-on-exec, so that no
// tool the worker starts keeps the lock after the worker has gone.

static Error sysError(const char* op, const std::string& path, int code) {
    return Error(std::string(op) + " " + path + ": " + std::strerror(code));
}

Result<bool> FileLock::tryLock(const std::string& path, bool create) {
    release();
    Result<bool> r;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0) {
        r.err = sysError("open", path, errno);
        return r;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int code = errno;
        ::close(fd);
        if (code != EWOULDBLOCK) r.err = sysError("lock", path, code);
        return r;
    }
    handle_ = fd;
    path_ = path;
    r.value = true;
    return r;
}

Error FileLock::setContent(std::string_view bytes) {
    if (handle_ == kNoHandle) return Error("write " + path_ + ": not locked");
    const int fd = static_cast<int>(handle_);
    if (::ftruncate(fd, 0) != 0) return sysError("write", path_, errno);
    off_t at = 0;
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("write", path_, errno);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        at += n;
    }
    return Error();
}

void FileLock::release() {
    if (handle_ == kNoHandle) return;
    ::close(static_cast<int>(handle_));  // closing the file releases its lock
    handle_ = kNoHandle;
}
