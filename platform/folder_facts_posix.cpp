#include "platform/folder_facts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/path.h"
#include "platform/fs.h"

WriteProbe probeWritable(const std::string& dir) {
    WriteProbe probe;
    if (Error err = makeDirs(dir, 0755)) {
        probe.error = err.text();
        probe.accessDenied = errno == EACCES || errno == EPERM || errno == EROFS;
        return probe;
    }
    const std::string path = joinPath({dir, ".write-test-" + std::to_string(::getpid())});
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        probe.accessDenied = errno == EACCES || errno == EPERM || errno == EROFS;
        probe.error = "open " + path + ": " + std::strerror(errno);
        return probe;
    }
    const bool wrote = ::write(fd, "x", 1) == 1;
    const int writeErr = errno;
    ::close(fd);
    ::unlink(path.c_str());
    if (!wrote) {
        probe.error = "write " + path + ": " + std::strerror(writeErr);
        return probe;
    }
    probe.writable = true;
    return probe;
}

std::string temporaryFolder() { return ""; }

bool onNetworkDrive(const std::string&) { return false; }

std::vector<std::string> guardedUserFolders() { return {}; }

std::vector<std::string> oneDriveFolders() {
    std::vector<std::string> out;
    for (const char* name : {"OneDrive", "OneDriveCommercial", "OneDriveConsumer"})
        if (const char* v = std::getenv(name); v && *v) out.push_back(v);
    return out;
}
