// UTF-8 path texts to std::filesystem paths and back: on Windows a
// std::filesystem path built from a plain char text would read it in the
// ANSI code page.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(reinterpret_cast<const char8_t*>(utf8.c_str()));
}

inline std::string utf8Path(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
