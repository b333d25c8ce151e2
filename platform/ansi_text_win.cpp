#include "platform/ansi_text.h"

#include <windows.h>

#include "common/code_page.h"
#include "platform/win_text.h"

unsigned ansiCodePage() { return GetACP(); }

std::string codePageToUtf8(std::string_view bytes, unsigned codePage) {
    if (bytes.empty()) return "";
    const int n = static_cast<int>(bytes.size());
    int units = MultiByteToWideChar(codePage, 0, bytes.data(), n, nullptr, 0);
    // A code page this system lacks: the tables still know 1252 and 850.
    if (units <= 0) return singleByteToUtf8(bytes, codePage);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), n, wide.data(), units);
    return narrow(wide);
}
