#include "platform/console.h"

#include <windows.h>

#include <string>

#include "platform/win_text.h"

namespace {

// The standard output when the starter gave one, else the starter's console
// (attached once), else none.
HANDLE consoleTarget() {
    static HANDLE target = [] {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (out != nullptr && out != INVALID_HANDLE_VALUE) return out;
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return target;
}

}  // namespace

void consoleLine(std::string_view line) {
    HANDLE h = consoleTarget();
    if (h == INVALID_HANDLE_VALUE) return;
    std::string bytes(line);
    bytes += "\r\n";
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        // A console shows UTF-16 text right whatever its code page.
        std::wstring text = widen(bytes);
        DWORD done = 0;
        WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        return;
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        DWORD done = 0;
        if (!WriteFile(h, rest.data(), static_cast<DWORD>(rest.size()), &done, nullptr) || done == 0) return;
        rest.remove_prefix(done);
    }
}
