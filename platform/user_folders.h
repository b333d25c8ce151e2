// The system folders the tool's ASCII root may go in (tool_folders.h), and
// a folder private to this user. One implementation per OS.
#pragma once

#include <string>

#include "common/error.h"

// The folder every user may create folders in: %ProgramData% on Windows;
// elsewhere $ProgramData when set (tests), else "".
std::string programDataDir();

// The 8.3 form of an existing path (GetShortPathNameW), "" when the system
// gives none; elsewhere always "".
std::string shortPathName(const std::string& path);

// Creates path and its missing parents. The last one is made private to this
// user (Windows: its DACL grants only this user, SYSTEM and the
// administrators, nothing inherited; elsewhere mode 0700); when it exists
// already it must be a folder owned by this user, else an error names it,
// as another user may have made it to plant files in it.
Error makePrivateDir(const std::string& path);
