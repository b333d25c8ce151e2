// Path texts (UTF-8) joined with the platform's separator.
#pragma once

#include <initializer_list>
#include <string>

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Joins the parts with the platform's separator, adding none where a part
// already ends with one. Empty parts are skipped.
std::string joinPath(std::initializer_list<std::string> parts);

// The path without its last element ("" when it has none).
std::string parentPath(const std::string& path);

// Whether path is folder or lies below it, element by element, with either
// separator and ASCII letters compared without regard to case, as Windows
// compares paths.
bool isPathUnder(const std::string& path, const std::string& folder);
