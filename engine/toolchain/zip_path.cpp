/*
 * Turns a zip entry's name into a path below the destination, or into an error for a name that
 * could lead elsewhere. zipEntryTarget first tests the name as a whole, then walks it element by
 * element, checking each against ".." and the Windows device names before adding it to the
 * relative path. Nothing is joined to dest until every element has passed.
 */
#include "engine/toolchain/zip_path.h"

#include <cctype>
#include <string_view>

#include "common/path.h"

namespace {

// upper must already be in capitals, as only s is folded.
bool equalsUpper(std::string_view s, std::string_view upper) {
    if (s.size() != upper.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != upper[i]) return false;
    return true;
}

// Windows opens a device, not a file, for an element named after one of its
// legacy devices, whatever the case, extension or trailing blanks ("nul",
// "COM3.txt", "aux .log"); an entry so named would write to the device.
bool isWindowsDeviceName(std::string_view element) {
    // Cut at the first dot, not the last: "nul.tar.gz" gives "nul".
    std::string_view stem = element.substr(0, element.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsUpper(stem, name)) return true;
    for (const char* port : {"COM", "LPT"}) {
        // At least four bytes means something follows the port's name, so "COM" alone passes;
        // "COM10" passes too, its number being two digits.
        if (stem.size() < 4 || !equalsUpper(stem.substr(0, 3), port)) continue;
        std::string_view number = stem.substr(3);
        // 0 to 9, or the superscript digits one to three.
        if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
        // Each of these is two bytes in UTF-8, so the one-byte test above misses them.
        if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return true;
    }
    return false;
}

Error refused(const std::string& name, const char* why) {
    return Error("refused zip entry \"" + name + "\": " + why + "; it could land outside the destination folder");
}

}  // namespace

Result<std::string> zipEntryTarget(const std::string& dest, const std::string& name) {
    Result<std::string> r;
    // The empty test has to come first, because name.front() further down needs a character.
    if (name.empty()) r.err = refused(name, "empty name");
    else if (name.find('\0') != std::string::npos) r.err = refused(name, "NUL byte in the name");
    else if (name.find('\\') != std::string::npos) r.err = refused(name, "backslash separator");
    else if (name.find(':') != std::string::npos) r.err = refused(name, "drive letter or colon");
    else if (name.front() == '/') r.err = refused(name, "absolute path");
    if (r.err) return r;

    std::string rel;
    size_t start = 0;
    // With <=, a trailing slash yields one last empty element, which is skipped: "a//./b/" leaves
    // only a and b.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string element = name.substr(start, slash - start);
        start = slash + 1;
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            r.err = refused(name, "\"..\" element");
            return r;
        }
        if (isWindowsDeviceName(element)) {
            r.err = refused(name, "Windows device name");
            return r;
        }
        if (!rel.empty()) rel += kPathSeparator;
        rel += element;
    }
    r.value = joinPath({dest, rel});
    return r;
}

// A name ending in a separator gives "", and one without any comes back whole.
std::string zipEntryBaseName(const std::string& name) {
    size_t at = name.find_last_of("/\\");
    return at == std::string::npos ? name : name.substr(at + 1);
}
