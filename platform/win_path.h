// Path texts as the Windows file functions take them.
#pragma once
#ifdef _WIN32

#include <string>

// The UTF-8 path as UTF-16, absolute (a relative path is taken from the
// working directory) and in its long form ("\\?\C:\...", "\\?\UNC\...";
// long_path.h), so that no limit of 260 characters applies.
std::wstring systemPath(const std::string& path);

#endif
