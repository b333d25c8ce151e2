// Windows paths past the 260-character limit. The file functions take a
// path of up to 32,767 characters when it starts with "\\?\", which also
// tells them to take the path literally: no "." or ".." is resolved and "/"
// is not a separator. So the path is made whole here first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest path that programs without long-path support open (the
// compilers, the upload tools): MAX_PATH less its terminating NUL.
inline constexpr size_t kLongestPlainPath = 259;

// For an absolute path, "C:\..." or a share "\\server\share\...": the same
// path as "\\?\C:\..." or "\\?\UNC\server\share\...", its separators made
// backslashes, empty and "." elements dropped and each ".." taking the
// element before it away (never the drive or the share). A path already
// starting with "\\?\" or naming a device ("\\.\") and a path that is not
// absolute are returned unchanged.
std::string extendedLengthPath(std::string_view path);

// The length of a UTF-8 text in UTF-16 code units: what Windows counts
// against its path limits.
size_t utf16Length(std::string_view utf8);
