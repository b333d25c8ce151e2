#include "platform/process_tree.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

Error gatherOwnProcessTree() {
    if (::getpgrp() == ::getpid()) return Error();
    if (::setpgid(0, 0) != 0) return Error(std::string("setpgid: ") + std::strerror(errno));
    return Error();
}

void endOwnProcessTree(uint32_t code) {
    // SIGKILL to the group would end this process too, before its exit
    // code: the others get it, this one ignores SIGTERM meanwhile.
    // Only a group of its own: the one it was started in is its parent's.
    if (::getpgrp() == ::getpid()) {
        std::signal(SIGTERM, SIG_IGN);
        ::kill(-::getpgrp(), SIGTERM);
    }
    ::_exit(static_cast<int>(code));
}
