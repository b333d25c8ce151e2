/*
 * Starts a program as a child process, finds its windows by process id, and reads and works their
 * controls with window messages. Most reads and actions are sent messages, so they return only
 * after the owning thread has handled them; a press that may open a modal box is posted instead.
 * Waiting is done by polling a condition, which both the window search and the screenshot rely on.
 * The process handle is owned by the object that started the program, and the free functions keep
 * no state between calls.
 */
#include "driver.h"

#include <algorithm>
#include <thread>

#include "platform/process.h"
#include "platform/win_text.h"

// A failed start leaves process_ null, and the other methods take that as their sign that nothing
// runs. The command line goes in as a writable buffer because CreateProcessW may modify it.
RunningApp::RunningApp(const std::string& exe, const std::vector<std::string>& args) {
    std::wstring app = widen(exe);
    std::wstring cmd = widen(windowsCommandLine(exe, args));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
}

RunningApp::~RunningApp() {
    if (!process_) return;
    // A wait of zero only asks whether the process still runs. The close is posted, not sent, so a
    // window that no longer handles messages cannot block the destructor; after 10 seconds the
    // process is ended with exit code 99.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        for (HWND w : topLevelWindows(pid_, nullptr)) PostMessageW(w, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_, 10000) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
    }
    CloseHandle(process_);
}

HWND RunningApp::waitForWindow(const wchar_t* className, int timeoutMs) {
    HWND found = nullptr;
    waitUntil(
        [&] {
            std::vector<HWND> w = topLevelWindows(pid_, className);
            found = w.empty() ? nullptr : w.front();
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

std::optional<DWORD> RunningApp::waitForExit(int timeoutMs) {
    // An empty result covers both a program that was not started and one still running when the
    // time is up.
    if (!process_ || WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

std::vector<HWND> childWindows(HWND parent) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

std::vector<HWND> topLevelWindows(DWORD pid, const wchar_t* className) {
    struct Search {
        DWORD pid;
        const wchar_t* className;
        std::vector<HWND> found;
    } search{pid, className, {}};
    // The callback has to be a plain function pointer, so the lambda captures nothing and gets the
    // search through the LPARAM. Returning TRUE keeps the enumeration going.
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != s->pid || !IsWindowVisible(w)) return TRUE;
            // A null class name matches windows of every class, which the destructor uses to close
            // them all.
            if (s->className && _wcsicmp(classOf(w).c_str(), s->className) != 0) return TRUE;
            s->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring classOf(HWND hwnd) {
    wchar_t buf[256] = {};
    GetClassNameW(hwnd, buf, 256);
    return buf;
}

std::string textOf(HWND hwnd) {
    // The text may change between asking its length and reading it; a
    // buffer that comes back full is read again, larger.
    for (size_t room = 256;; room *= 2) {
        size_t length = static_cast<size_t>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
        // A text of 300 units gives room 301 and comes back full, so it is read again with room
        // 602 and accepted, as 301 is below 602.
        room = std::max(room, length + 1);
        std::wstring buf(room, L'\0');
        LRESULT got = SendMessageW(hwnd, WM_GETTEXT, room, reinterpret_cast<LPARAM>(buf.data()));
        if (got >= 0 && static_cast<size_t>(got) + 1 < room) {
            buf.resize(static_cast<size_t>(got));
            return narrow(buf);
        }
    }
}

uint32_t styleOf(HWND hwnd) { return static_cast<uint32_t>(GetWindowLongW(hwnd, GWL_STYLE)); }

int idOf(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

RECT rectOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    // GetWindowRect answers in screen coordinates; the RECT is converted as two points, its top
    // left and bottom right corners.
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void press(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void pressLater(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void choose(HWND combo, int index) {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL does not notify the parent by itself, so without this message the program would
    // not learn of the choice.
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(idOf(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

void typeInto(HWND field, const std::string& text) {
    std::wstring w = widen(text);
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
}

std::vector<std::string> comboItems(HWND combo) {
    std::vector<std::string> items;
    LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        LRESULT len = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring buf(static_cast<size_t>(len < 0 ? 0 : len) + 1, L'\0');
        LRESULT got = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
        // An item that cannot be read stays in the list as an empty text, so positions still match
        // the box's indexes.
        buf.resize(got < 0 ? 0 : static_cast<size_t>(got));
        items.push_back(narrow(buf));
    }
    return items;
}

int comboSelection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

bool answers(HWND hwnd, int timeoutMs) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, static_cast<UINT>(timeoutMs),
                               &result) != 0;
}

bool waitUntil(const std::function<bool()>& cond, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (cond()) return true;
        // A last look after the deadline catches a change made since the previous one; cond
        // therefore runs even with a timeout of zero.
        if (std::chrono::steady_clock::now() >= end) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool screenshot(HWND window, const std::string& pngPath) {
    if (!underWine()) return false;
    RECT r{};
    GetWindowRect(window, &r);
    std::string part = pngPath + ".part.png";
    // A window from (100, 50) to (740, 530) gives 640x480+100+50.
    std::string geometry = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                           std::to_string(r.left) + "+" + std::to_string(r.top);
    // Wine starts Linux programs too; the file appears whole or not at all.
    std::string script = "mkdir -p \"$(dirname '" + pngPath + "')\" && import -window root -crop " + geometry +
                         " '" + part + "' && mv '" + part + "' '" + pngPath + "'";
    std::wstring target = widen("Z:" + pngPath);
    // An earlier screenshot has to go first, or the wait at the end would take it for the new one.
    DeleteFileW(target.c_str());
    std::wstring app = L"Z:\\bin\\sh";
    std::wstring cmd = widen(windowsCommandLine("/bin/sh", {"-c", script}));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return waitUntil([&] { return GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000);
}
