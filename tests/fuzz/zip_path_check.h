// What the zip path check promises, shared by the zip targets: an accepted
// name lands in the destination folder itself or below it, through plain
// names only, read with either separator as Windows reads it; a refused one
// gives no path. The base name is always the name's last element.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "common/path.h"
#include "engine/toolchain/zip_path.h"
#include "fuzz_target.h"

// The stem (before the first dot, trailing blanks dropped) in the list of
// legacy device names that Windows opens instead of a file.
inline bool namesWindowsDevice(std::string_view element) {
    static const std::set<std::string> devices = [] {
        std::set<std::string> d = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
        for (const char* port : {"COM", "LPT"}) {
            for (char n = '0'; n <= '9'; ++n) d.insert(std::string(port) + n);
            for (const char* sup : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) d.insert(std::string(port) + sup);
        }
        return d;
    }();
    std::string stem;
    for (char c : element) {
        if (c == '.') break;
        stem += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    return devices.count(stem) != 0;
}

inline void checkZipEntryTarget(const std::string& dest, const std::string& name) {
    std::string base = zipEntryBaseName(name);
    FUZZ_CHECK(base.find_first_of("/\\") == std::string::npos);
    FUZZ_CHECK(name.size() >= base.size() && name.compare(name.size() - base.size(), base.size(), base) == 0);

    Result<std::string> target = zipEntryTarget(dest, name);
    if (target.err) {
        FUZZ_CHECK(target.value.empty());
        FUZZ_CHECK(target.err.text().rfind("refused zip entry \"", 0) == 0);
        return;
    }
    const std::string& path = target.value;
    if (path == dest) return;
    FUZZ_CHECK(path.size() > dest.size() + 1);
    FUZZ_CHECK(path.compare(0, dest.size(), dest) == 0 && path[dest.size()] == kPathSeparator);

    std::string_view rest = std::string_view(path).substr(dest.size() + 1);
    while (true) {
        size_t sep = rest.find_first_of("/\\");
        std::string_view element = rest.substr(0, sep);
        FUZZ_CHECK(!element.empty() && element != "." && element != "..");
        FUZZ_CHECK(element.find_first_of(std::string_view(":\0", 2)) == std::string_view::npos);
        FUZZ_CHECK(!namesWindowsDevice(element));
        if (sep == std::string_view::npos) break;
        rest.remove_prefix(sep + 1);
    }
}
