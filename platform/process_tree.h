// The worker and every program it starts, as one tree that can be ended
// together: the command-line tool starts programs of its own (esptool, the
// compiler), and a flash that is cancelled must leave none of them behind.
// One implementation per OS (process_tree_posix.cpp, process_tree_win.cpp).
#pragma once

#include <cstdint>

#include "common/error.h"

// From here on, every program this process starts, and theirs, belongs to
// its tree. On Windows a job object that ends them all when this process
// ends; elsewhere a process group of its own.
Error gatherOwnProcessTree();

// Ends every program of the tree, then this process with exit code code.
[[noreturn]] void endOwnProcessTree(uint32_t code);
