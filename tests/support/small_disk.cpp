/*
 * Mounts a tmpfs of limited size in a private mount namespace and fills it to an exact number of
 * free blocks. mount() enters the namespace on first use and remembers the folder only on success,
 * which is how the destructor knows whether there is something to unmount. The block counts come
 * from statvfs on that folder and read 0 when it fails.
 */
#include "support/small_disk.h"
#ifndef _WIN32

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/path.h"
#include "platform/fs.h"

namespace {

Error sysError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

// Moves the process (the calling thread, which starts the children) into a
// mount namespace of its own, once; as root directly, else inside a user
// namespace that maps the caller to root.
Error enterPrivateMounts() {
    // The static keeps the first outcome, so a failure is returned again on later calls without
    // another try.
    static Error entered = [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            if (errno != EPERM) return sysError("unshare(CLONE_NEWNS)");
            // Read before unshare: inside the new user namespace the ids are unmapped until the
            // maps are written.
            uid_t uid = ::getuid();
            gid_t gid = ::getgid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return sysError("mounting needs root or user namespaces; unshare(CLONE_NEWUSER)");
            // The order matters: without privileges the kernel accepts gid_map only after
            // setgroups is denied. "0 1000 1" maps the one outside id 1000 to 0 inside.
            if (writeFile("/proc/self/setgroups", "deny", 0644) ||
                writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1", 0644) ||
                writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1", 0644))
                return Error("cannot map the user into its namespace");
        }
        // A new namespace can still share mount events with the old one; private, recursively,
        // stops mounts made here from showing up outside.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return sysError("making the mounts private");
        return Error();
    }();
    return entered;
}

}  // namespace

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the folder out of the tree even while files on it are open.
    if (!dir_.empty()) (void)::umount2(dir_.c_str(), MNT_DETACH);
}

Error SmallDisk::mount(const std::string& dir, size_t bytes) {
    if (Error err = enterPrivateMounts()) return err;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return sysError("mount tmpfs on " + dir);
    dir_ = dir;
    return Error();
}

size_t SmallDisk::blockSize() const {
    struct statvfs st {};
    if (::statvfs(dir_.c_str(), &st) != 0) return 0;
    return st.f_bsize;
}

size_t SmallDisk::freeBlocks() const {
    struct statvfs st {};
    if (::statvfs(dir_.c_str(), &st) != 0) return 0;
    return st.f_bavail;
}

Error SmallDisk::fillLeaving(size_t blocks) {
    size_t free = freeBlocks();
    if (free < blocks) return Error("only " + std::to_string(free) + " blocks free, " + std::to_string(blocks) + " wanted");
    std::string filler = joinPath({dir_, "filler-" + std::to_string(free)});
    // With 10 blocks of 4096 bytes free and 2 to leave, the filler is 32768 bytes. The count
    // afterwards catches a file system that used a different number of blocks.
    if (Error err = writeFile(filler, std::string((free - blocks) * blockSize(), 'f'), 0644)) return err;
    if (freeBlocks() != blocks) return Error("filling left " + std::to_string(freeBlocks()) + " blocks free, not " + std::to_string(blocks));
    return Error();
}

#endif
