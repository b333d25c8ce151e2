/*
 * Moves the calling thread into its own mount namespace and bind-mounts a folder read-only there.
 * makeReadOnly enters the namespace before it mounts anything, and dir_ tells the destructor what
 * to detach.
 */
#include "support/private_mounts.h"
#ifndef _WIN32

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fs.h"

namespace {

Error sysError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

}  // namespace

// The calling thread, which starts the children, moves.
Error enterPrivateMounts() {
    // The static initializer runs once, so later calls get the first result, a failure included.
    static Error entered = [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            if (errno != EPERM) return sysError("unshare(CLONE_NEWNS)");
            // Read before the unshare: until the maps are written, the new namespace shows
            // overflow ids instead.
            uid_t uid = ::getuid();
            gid_t gid = ::getgid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return sysError("mounting needs root or user namespaces; unshare(CLONE_NEWUSER)");
            // An unprivileged process may write gid_map only after setgroups is denied.
            if (writeFile("/proc/self/setgroups", "deny", 0644) ||
                writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1", 0644) ||
                writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1", 0644))
                return Error("cannot map the user into its namespace");
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return sysError("making the mounts private");
        return Error();
    }();
    return entered;
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (!dir_.empty()) (void)::umount2(dir_.c_str(), MNT_DETACH);
}

Error ReadOnlyFolder::makeReadOnly(const std::string& dir) {
    if (Error err = enterPrivateMounts()) return err;
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return sysError("bind mount " + dir);
    // Recorded before the remount, so a bind whose remount fails is still detached.
    dir_ = dir;
    // The bind call ignores MS_RDONLY, so read-only takes this second step.
    if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return sysError("make " + dir + " read-only");
    return Error();
}

#endif
