#include "platform/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "common/path.h"
#include "platform/fs.h"

std::string programDataDir() {
    const char* v = std::getenv("ProgramData");
    return v && *v ? v : "";
}

std::string shortPathName(const std::string&) { return ""; }

Error makePrivateDir(const std::string& path) {
    if (Error err = makeDirs(parentPath(path), 0755)) return err;
    if (::mkdir(path.c_str(), 0700) == 0) return Error();
    if (errno != EEXIST) return Error("mkdir " + path + ": " + std::strerror(errno));
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Error("stat " + path + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return Error(path + " is not a folder");
    if (st.st_uid != ::getuid()) return Error(path + " belongs to another user");
    return Error();
}
