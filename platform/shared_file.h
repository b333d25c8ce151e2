// Writing files that another program may hold open without sharing them for
// writing: a spreadsheet that has the flash record open, a virus scanner
// reading the status file. Such a write fails at once and says so (locked),
// so that the caller can wait or write elsewhere. On Windows that is a
// sharing or lock violation; POSIX has no such hold, and never reports one.
// One implementation per OS (shared_file_posix.cpp, shared_file_win.cpp).
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

struct FileWrite {
    Error err;
    bool locked = false;  // another program holds the file (err is set too)
};

// Adds bytes at the end of the file in one write, creating the file (mode
// for a new one); an empty file gets head before them, in the same write. A
// write that fails halfway is cut back off: the file keeps what it held.
FileWrite appendWhole(const std::string& path, std::string_view head, std::string_view bytes, int mode);

// Replaces the file's content, as writeFile does.
FileWrite replaceWhole(const std::string& path, std::string_view bytes, int mode);
