#include "platform/win_path.h"

#include <windows.h>

#include "common/long_path.h"
#include "platform/win_text.h"

static bool isAbsolute(const std::string& p) {
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    return (p.size() >= 3 && p[1] == ':' && sep(p[2])) || (p.size() >= 2 && sep(p[0]) && sep(p[1]));
}

std::wstring systemPath(const std::string& path) {
    if (isAbsolute(path) || path.empty()) return widen(extendedLengthPath(path));
    const std::wstring given = widen(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return given;  // left to the call that takes it to fail
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    return widen(extendedLengthPath(narrow(full)));
}
