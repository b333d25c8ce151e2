/*
 * Converts between UTF-8 and UTF-16 and turns Windows error codes into readable UTF-8 text.
 * windowsErrorText() builds on formatMessageText(), which in turn uses narrow().
 */
#include "platform/win_text.h"

#include <windows.h>

std::wstring widen(const std::string& utf8) {
    // The conversion call rejects a length of 0, so empty text is answered here.
    if (utf8.empty()) return std::wstring();
    // The first call only measures. The explicit length leaves out a terminator: the two UTF-8
    // bytes of "é" give n = 1.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& utf16) {
    if (utf16.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string formatMessageText(unsigned long code, void* module) {
    DWORD source = module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer in buf, hence the cast
    // of &buf and the LocalFree() below. IGNORE_INSERTS leaves placeholders such as %1 as they
    // are, because no arguments are passed.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS,
                             module, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n > 0 && buf) {
        std::wstring w(buf, n);
        while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
        text = narrow(w);
    }
    if (buf) LocalFree(buf);
    return text;
}

std::string windowsErrorText(unsigned long code) {
    std::string text = formatMessageText(code, nullptr);
    // A code without a system message still yields its number, so the result is never empty.
    if (text.empty()) text = "Windows error " + std::to_string(code);
    return text;
}
