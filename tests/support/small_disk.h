// A small disk for the tests of what happens when one fills up: a RAM file
// system (tmpfs) of a chosen size mounted on a folder of the test's, Linux
// only. Mounting needs root, or else a user namespace of the test process's
// own; either way the mounts live in a mount namespace private to the test
// process (entered on first use), so none outlives it. Children started
// afterwards see them.
#pragma once
#ifndef _WIN32

#include <cstddef>
#include <string>

#include "common/error.h"

class SmallDisk {
public:
    SmallDisk() = default;
    // Unmounts; what was written there goes with it.
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Mounts a tmpfs of bytes (rounded up to whole blocks) on dir, which
    // must exist.
    Error mount(const std::string& dir, size_t bytes);
    // The size of its blocks, which files take whole.
    size_t blockSize() const;
    size_t freeBlocks() const;
    // Fills it with a file of its own so that exactly blocks stay free.
    Error fillLeaving(size_t blocks);

private:
    std::string dir_;
};

#endif
