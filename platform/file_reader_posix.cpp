/*
 * Reads a regular file through one descriptor. Each pread names its own offset, so no file
 * position is kept between calls. kNoHandle marks the closed state: open starts from it, readAt
 * refuses it and close returns to it.
 */
#include "platform/file_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static Error sysError(const char* op, const std::string& path, int err) {
    return Error(std::string(op) + " " + path + ": " + std::strerror(err));
}

FileReader::~FileReader() { close(); }

Error FileReader::open(const std::string& path) {
    close();
    path_ = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sysError("open", path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        int err = errno;
        ::close(fd);
        return sysError("stat", path, err);
    }
    // A directory can be opened read-only too, so it is turned away here.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error("open " + path + ": not a regular file");
    }
    // Set only after all checks, so a failed open leaves the reader closed.
    handle_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    return Error();
}

Result<size_t> FileReader::readAt(uint64_t offset, char* buf, size_t n) {
    Result<size_t> r;
    if (handle_ == kNoHandle) {
        r.err = Error("read " + path_ + ": file not open");
        return r;
    }
    for (;;) {
        ssize_t got = ::pread(static_cast<int>(handle_), buf, n, static_cast<off_t>(offset));
        // A signal came before any data; the same read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) r.err = sysError("read", path_, errno);
        else r.value = static_cast<size_t>(got);
        return r;
    }
}

void FileReader::close() {
    if (handle_ == kNoHandle) return;
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}
