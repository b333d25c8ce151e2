/*
 * Appends to and replaces files through plain POSIX calls, leaving locked false throughout.
 */
#include "platform/shared_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

static Error sysError(const char* op, const std::string& path, int code) {
    return Error(std::string(op) + " " + path + ": " + std::strerror(code));
}

FileWrite appendWhole(const std::string& path, std::string_view head, std::string_view bytes, int mode) {
    FileWrite w;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) {
        w.err = sysError("open", path, errno);
        return w;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        w.err = sysError("open", path, errno);
        ::close(fd);
        return w;
    }
    std::string all;
    // The size read before the write decides whether head goes in, and is also the length to cut
    // back to.
    if (st.st_size == 0) all.append(head);
    all.append(bytes);
    ssize_t n;
    // Only a call interrupted before it wrote anything is repeated, so no bytes go in twice.
    do {
        n = ::write(fd, all.data(), all.size());
    } while (n < 0 && errno == EINTR);
    // A short write is a failure too: if 30 of 50 bytes reach a 100-byte file, it is cut back to
    // 100.
    if (n != static_cast<ssize_t>(all.size())) {
        w.err = n < 0 ? sysError("write", path, errno) : Error("write " + path + ": the disk is full");
        if (n > 0 && ::ftruncate(fd, st.st_size) != 0) w.err = Error(w.err.text() + " (and the part written stays)");
    }
    ::close(fd);
    return w;
}

FileWrite replaceWhole(const std::string& path, std::string_view bytes, int mode) {
    return FileWrite{writeFile(path, bytes, mode), false};
}
