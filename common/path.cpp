/*
 * Joins, cuts and compares paths purely as text, so "." and ".." get no special treatment.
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
        // Only the end of out is checked; a part that begins with a separator keeps it.
        if (!out.empty() && !isSeparator(out.back())) out += kPathSeparator;
        out += part;
    }
    return out;
}

std::string parentPath(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) --end;  // drop last element
    if (end == 0) return "";
    // Stopping at 1 keeps the root: "/a" gives "/", not "".
    size_t keep = end;
    while (keep > 1 && isSeparator(path[keep - 1])) --keep;  // drop separators
#ifdef _WIN32
    // The backslash has to stay, since "C:" alone means the current folder of that drive.
    if (keep == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
#endif
    return path.substr(0, keep);
}

static bool isAnySeparator(char c) { return c == '\\' || c == '/'; }

static char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isPathUnder(const std::string& path, const std::string& folder) {
    std::string base = folder;
    while (!base.empty() && isAnySeparator(base.back())) base.pop_back();
    // A folder made only of separators ends up empty here and contains nothing.
    if (base.empty() || path.size() < base.size()) return false;
    for (size_t i = 0; i < base.size(); ++i) {
        if (isAnySeparator(base[i]) && isAnySeparator(path[i])) continue;
        if (lowerAscii(base[i]) != lowerAscii(path[i])) return false;
    }
    // The match must end at an element border: "C:\ab" is not under "C:\a".
    return path.size() == base.size() || isAnySeparator(path[base.size()]);
}
