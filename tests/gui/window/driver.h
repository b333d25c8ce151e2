// Driving another program's windows from outside, as a person at the screen
// would: find its main window, read its controls (texts through WM_GETTEXT,
// which asks the owning process), press buttons, choose drop-down items,
// type into fields, find its message boxes, take screenshots.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The product started as its own process.
class RunningApp {
public:
    RunningApp(const std::string& exe, const std::vector<std::string>& args);
    // Closes a window still open and waits; a process that does not end is
    // killed.
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    bool started() const { return process_ != nullptr; }
    DWORD id() const { return pid_; }
    // The visible top-level window of the given class that belongs to the
    // process; null when none shows within the time.
    HWND waitForWindow(const wchar_t* className, int timeoutMs = 20000);
    // The exit code once the process has ended within the time.
    std::optional<DWORD> waitForExit(int timeoutMs = 20000);

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// Direct children of a window, in the order they were created.
std::vector<HWND> childWindows(HWND parent);
// Visible top-level windows of a process with that class.
std::vector<HWND> topLevelWindows(DWORD pid, const wchar_t* className);

std::wstring classOf(HWND hwnd);
// The window's text through WM_GETTEXT, as UTF-8.
std::string textOf(HWND hwnd);
uint32_t styleOf(HWND hwnd);
int idOf(HWND hwnd);
// The window's rectangle in its parent's client coordinates (for a
// top-level window, in screen coordinates).
RECT rectOf(HWND hwnd);

// Presses a button and returns when the window has handled the press.
void press(HWND button);
// Presses a button without waiting for the window (it may open a modal box).
void pressLater(HWND button);
// Selects an item the way a click in the list does: CB_SETCURSEL, then
// CBN_SELCHANGE to the box's parent.
void choose(HWND combo, int index);
// Replaces a field's (or an editable drop-down box's) text.
void typeInto(HWND field, const std::string& text);
std::vector<std::string> comboItems(HWND combo);
int comboSelection(HWND combo);

// True when the window answers a message within the time: its thread is not
// blocked.
bool answers(HWND hwnd, int timeoutMs = 250);

// Calls cond every 20 ms until it holds or the time is up; its last answer.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 20000);

// Running under Wine, where Linux programs can be started too.
bool underWine();
// Saves the screen area of a window as a PNG file with ImageMagick's import
// (under Wine on X only). Returns false when no file came.
bool screenshot(HWND window, const std::string& pngPath);
