#include "platform/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static Error sysError(const char* op, const std::string& path, int err) {
    return Error(std::string(op) + " " + path + ": " + std::strerror(err));
}

// write may take fewer bytes than asked, so the view shrinks by what was taken until it is empty.
// Empty input succeeds without a system call.
static Error writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("write", path, errno);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Error();
}

Error writeFile(const std::string& path, std::string_view bytes, int mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return sysError("open", path, errno);
    Error err = writeAll(fd, bytes, path);
    // close can report a write that failed late. An earlier error is kept, as it tells the first
    // cause.
    if (::close(fd) != 0 && !err) err = sysError("close", path, errno);
    return err;
}

// After a read error, value still holds the bytes read before it, so err has to be checked first.
Result<std::string> readFile(const std::string& path) {
    Result<std::string> r;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.err = sysError("open", path, errno);
        return r;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.err = sysError("read", path, errno);
            break;
        }
        if (n == 0) break;
        r.value.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return r;
}

// Climbs to the nearest existing ancestor, then creates downwards. For /a/b/c with only /a present
// it calls itself for /a/b and then /a, which returns at once; b and c are made on the way back.
Error makeDirs(const std::string& path, int mode) {
    if (path.empty()) return Error("mkdir: empty path");
    struct stat st;
    // stat follows links, so a link to a directory passes as one.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Error();
        return Error("mkdir " + path + ": not a directory");
    }
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        // Runs of slashes are dropped, so a//b has the parent a. For a/b/ the "parent" is a/b
        // itself: that call creates it, and the mkdir below then meets EEXIST.
        size_t end = slash;
        while (end > 0 && path[end - 1] == '/') --end;
        if (end > 0) {
            Error err = makeDirs(path.substr(0, end), mode);
            if (err) return err;
        }
    }
    // EEXIST is no failure: another thread or process may have made the directory since the stat
    // above.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return sysError("mkdir", path, errno);
    return Error();
}

Error renameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return sysError("rename", from + " to " + to, errno);
    return Error();
}

Error renameFolder(const std::string& from, const std::string& to) { return renameFile(from, to); }

bool pathExists(const std::string& path) {
    struct stat st;
    // lstat looks at the name itself, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    // A variable that is set but empty counts as unset.
    if (t && *t) return t;
    return "/tmp";
}

std::string localAppDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share";
    return tempDir();
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
    Result<std::vector<DirEntry>> r;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        r.err = sysError("list", path, errno);
        return r;
    }
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // An entry that cannot be examined, such as a dangling link or a file just deleted, is
        // left out without failing the listing. Links are followed, so a link to a folder is
        // listed as a folder.
        if (::stat((path + "/" + name).c_str(), &st) != 0) continue;
        r.value.push_back({name, S_ISDIR(st.st_mode), S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size)});
    }
    ::closedir(dir);
    return r;
}

Error removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return sysError("remove", path, errno);
    return Error();
}

Error removeTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Error() : sysError("remove", path, errno);
    // lstat: a link to a folder is not a folder here, and goes by unlink.
    if (!S_ISDIR(st.st_mode)) return removeFile(path);
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return sysError("remove", path, errno);
    Error err;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (Error inner = removeTree(path + "/" + name); inner && !err) err = inner;
    }
    ::closedir(dir);
    if (err) return err;
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return sysError("remove", path, errno);
    return Error();
}

Result<std::string> selfExePath() {
    Result<std::string> r;
    char buf[4096];
    // readlink adds no terminating zero; the returned count sets the length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) {
        r.err = sysError("readlink", "/proc/self/exe", errno);
        return r;
    }
    r.value.assign(buf, static_cast<size_t>(n));
    return r;
}

// An error from this close is lost; a caller who needs it calls close() first, after which this
// one does nothing.
OutFile::~OutFile() { close(); }

Error OutFile::openAppend(const std::string& path, int mode) {
    // Lets one object be opened again: a file still open is closed before the new one takes its
    // place.
    close();
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return sysError("open", path, errno);
    handle_ = fd;
    path_ = path;
    return Error();
}

Error OutFile::openTruncate(const std::string& path, int mode) {
    close();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return sysError("open", path, errno);
    handle_ = fd;
    path_ = path;
    return Error();
}

Error OutFile::write(std::string_view bytes) {
    // Held until all the bytes are out, so a write that takes several system calls is not split by
    // another thread's.
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == kNoHandle) return Error("write " + path_ + ": file not open");
    return writeAll(static_cast<int>(handle_), bytes, path_);
}

Error OutFile::sync() {
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == kNoHandle) return Error("sync " + path_ + ": file not open");
    if (::fsync(static_cast<int>(handle_)) != 0) return sysError("sync", path_, errno);
    return Error();
}

Error OutFile::close() {
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == kNoHandle) return Error();
    int rc = ::close(static_cast<int>(handle_));
    // Forgotten even when close fails: the number may soon belong to another file, which a second
    // close would hit.
    handle_ = kNoHandle;
    if (rc != 0) return sysError("close", path_, errno);
    return Error();
}
