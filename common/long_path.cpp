/*
 * Rewrites absolute Windows paths into the extended-length form and counts text in UTF-16 units.
 * The start of the path picks the case: drive, share, or a path handed back as it came. For the
 * first two, the part behind the root is split into clean elements and joined again behind the new
 * prefix.
 */
#include "common/long_path.h"

#include <vector>

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The elements of rest, with "." and empty ones dropped and ".." applied.
std::vector<std::string_view> normalElements(std::string_view rest) {
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = at;
        while (end < rest.size() && !isSep(rest[end])) ++end;
        std::string_view e = rest.substr(at, end - at);
        if (e == "..") {
            // A ".." with nothing before it is dropped, so "C:\..\a" becomes "\\?\C:\a".
            if (!out.empty()) out.pop_back();
        } else if (!e.empty() && e != ".") {
            out.push_back(e);
        }
        at = end + 1;
    }
    return out;
}

std::string joined(std::string head, const std::vector<std::string_view>& elements) {
    for (size_t i = 0; i < elements.size(); ++i) {
        // The head already ends with a backslash, so the first element gets none.
        if (i > 0) head += '\\';
        head += elements[i];
    }
    return head;
}

}  // namespace

std::string extendedLengthPath(std::string_view path) {
    // Tested before the share case, which would otherwise take the "?" of "\\?\C:\a" for a server
    // name.
    if (path.size() >= 4 && isSep(path[0]) && isSep(path[1]) && (path[2] == '?' || path[2] == '.') && isSep(path[3]))
        return std::string(path);
    if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' && isSep(path[2]))
        return joined("\\\\?\\" + std::string(path.substr(0, 2)) + "\\", normalElements(path.substr(3)));
    if (path.size() >= 3 && isSep(path[0]) && isSep(path[1]) && !isSep(path[2])) {
        // \\server\share: the two stay, whatever ".." follows them.
        std::vector<std::string_view> elements;
        size_t end = 2;
        for (int part = 0; part < 2 && end < path.size(); ++part) {
            const size_t start = end;
            while (end < path.size() && !isSep(path[end])) ++end;
            elements.push_back(path.substr(start, end - start));
            while (end < path.size() && isSep(path[end])) ++end;
        }
        if (elements.size() < 2 || elements[1].empty()) return std::string(path);
        // Normalised apart from server and share, so ".." cannot remove them: "\\s\h\..\a" becomes
        // "\\?\UNC\s\h\a".
        for (std::string_view e : normalElements(path.substr(end))) elements.push_back(e);
        return joined("\\\\?\\UNC\\", elements);
    }
    return std::string(path);
}

size_t utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
    }
    return units;
}
