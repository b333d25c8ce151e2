/*
 * Mounts a tmpfs of limited size in the private mount namespace and fills it to a chosen level.
 * mount() comes first, since the block counts and the filler's path rest on the dir_ it sets. The
 * destructor detaches the mount if there was one.
 */
#include "support/small_disk.h"
#ifndef _WIN32

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/path.h"
#include "platform/fs.h"
#include "support/private_mounts.h"

SmallDisk::~SmallDisk() {
    if (!dir_.empty()) (void)::umount2(dir_.c_str(), MNT_DETACH);
}

Error SmallDisk::mount(const std::string& dir, size_t bytes) {
    if (Error err = enterPrivateMounts()) return err;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return Error("mount tmpfs on " + dir + ": " + std::strerror(errno));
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

// With 100 blocks free and 3 wanted, the filler takes 97 whole blocks; the count is then checked
// again.
Error SmallDisk::fillLeaving(size_t blocks) {
    size_t free = freeBlocks();
    if (free < blocks) return Error("only " + std::to_string(free) + " blocks free, " + std::to_string(blocks) + " wanted");
    // The free count in the name keeps a later, tighter fill from overwriting the earlier filler.
    std::string filler = joinPath({dir_, "filler-" + std::to_string(free)});
    if (Error err = writeFile(filler, std::string((free - blocks) * blockSize(), 'f'), 0644)) return err;
    if (freeBlocks() != blocks) return Error("filling left " + std::to_string(freeBlocks()) + " blocks free, not " + std::to_string(blocks));
    return Error();
}

#endif
