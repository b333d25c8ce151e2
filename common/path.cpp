/*
 * Joins and cuts paths purely as text, without asking the file system. Both functions share one
 * separator test, which on Windows accepts either slash.
 */
#include "common/path.h"

static bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

std::string joinPath(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty() && !isSeparator(out.back())) out += kPathSeparator;
        out += part;
    }
    return out;
}

std::string parentPath(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) --end;  // drop last element
    if (end == 0) return "";
    // Stopping at one character keeps the root: "/a" gives "/", while "a//b" gives "a".
    size_t keep = end;
    while (keep > 1 && isSeparator(path[keep - 1])) --keep;  // drop separators
#ifdef _WIN32
    // The separator stays after a drive, since "C:" alone means that drive's current folder.
    if (keep == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
#endif
    return path.substr(0, keep);
}
