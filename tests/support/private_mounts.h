// Mounts that only the test process and its children see, Linux only: the
// process moves into a mount namespace of its own on first use (as root
// directly, else inside a user namespace that maps the caller to root), so
// no mount outlives it.
#pragma once
#ifndef _WIN32

#include <string>

#include "common/error.h"

// Enters the private mount namespace, once per process.
Error enterPrivateMounts();

// A folder made read-only for real, as a write-protected stick or a folder
// of Program Files is: under Wine as root, permission bits stop nothing, a
// read-only bind mount does.
class ReadOnlyFolder {
public:
    ReadOnlyFolder() = default;
    ~ReadOnlyFolder();  // writable again
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    Error makeReadOnly(const std::string& dir);

private:
    std::string dir_;
};

#endif
