// The system function table: the Windows functions the front end calls,
// bound by name at run time from kernel32.dll, user32.dll, advapi32.dll,
// gdi32.dll, setupapi.dll and shell32.dll in the system folder. Nothing is loaded before the first call: a library is
// loaded on the first call of any of its functions, a function is looked up
// on its own first call, and both stay bound for the run. The front end
// makes every Windows user-interface and registry call through this table.
#pragma once
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <setupapi.h>
#include <shellapi.h>

#include "platform/system_library.h"

// Ends the process with exit code 1 after telling the operator, when a
// message box can still be shown, that a function of the table cannot be
// bound. These libraries are part of every Windows, so this means a broken
// system.
[[noreturn]] void systemFunctionMissing(const Error& err);

template <class F>
class BoundFunction;

// One function of the table, called like the Windows function itself.
template <class R, class... A>
class BoundFunction<R (*)(A...)> {
public:
    constexpr BoundFunction(SystemLibrary& library, const char* name) : fn_(library, name) {}

    R operator()(A... args) {
        Result<R (*)(A...)> f = fn_.as<R (*)(A...)>();
        if (f.err) systemFunctionMissing(f.err);
        return f.value(args...);
    }

    SystemFunction& function() { return fn_; }

    // Whether this Windows has the function at all: for the few that came
    // with a later Windows than the oldest the program runs on (7).
    bool available() { return !fn_.address().err; }

private:
    SystemFunction fn_;
};

extern SystemLibrary kernel32;
extern SystemLibrary user32;
extern SystemLibrary advapi32;
extern SystemLibrary gdi32;
extern SystemLibrary setupapi;
extern SystemLibrary shell32;

extern BoundFunction<decltype(&::GetModuleHandleW)> procGetModuleHandleW;
extern BoundFunction<decltype(&::GetWindowsDirectoryW)> procGetWindowsDirectoryW;

extern BoundFunction<decltype(&::RegisterClassExW)> procRegisterClassExW;
extern BoundFunction<decltype(&::CreateWindowExW)> procCreateWindowExW;
extern BoundFunction<decltype(&::DefWindowProcW)> procDefWindowProcW;
extern BoundFunction<decltype(&::ShowWindow)> procShowWindow;
extern BoundFunction<decltype(&::UpdateWindow)> procUpdateWindow;
extern BoundFunction<decltype(&::GetMessageW)> procGetMessageW;
extern BoundFunction<decltype(&::TranslateMessage)> procTranslateMessage;
extern BoundFunction<decltype(&::DispatchMessageW)> procDispatchMessageW;
extern BoundFunction<decltype(&::PostQuitMessage)> procPostQuitMessage;
extern BoundFunction<decltype(&::SendMessageW)> procSendMessageW;
extern BoundFunction<decltype(&::SetWindowTextW)> procSetWindowTextW;
extern BoundFunction<decltype(&::GetWindowTextW)> procGetWindowTextW;
extern BoundFunction<decltype(&::MessageBoxW)> procMessageBoxW;
extern BoundFunction<decltype(&::EnableWindow)> procEnableWindow;
extern BoundFunction<decltype(&::DestroyWindow)> procDestroyWindow;
extern BoundFunction<decltype(&::LoadImageW)> procLoadImageW;
extern BoundFunction<decltype(&::SetTimer)> procSetTimer;
extern BoundFunction<decltype(&::KillTimer)> procKillTimer;
extern BoundFunction<decltype(&::PostMessageW)> procPostMessageW;
// Cursor, keyboard, DPI and font.
extern BoundFunction<decltype(&::LoadCursorW)> procLoadCursorW;
extern BoundFunction<decltype(&::IsDialogMessageW)> procIsDialogMessageW;
extern BoundFunction<decltype(&::GetFocus)> procGetFocus;
extern BoundFunction<decltype(&::SetFocus)> procSetFocus;
extern BoundFunction<decltype(&::GetKeyState)> procGetKeyState;
extern BoundFunction<decltype(&::GetNextDlgTabItem)> procGetNextDlgTabItem;
extern BoundFunction<decltype(&::GetDlgCtrlID)> procGetDlgCtrlID;
extern BoundFunction<decltype(&::SetWindowPos)> procSetWindowPos;
extern BoundFunction<decltype(&::IsWindowVisible)> procIsWindowVisible;
extern BoundFunction<decltype(&::GetDC)> procGetDC;
extern BoundFunction<decltype(&::ReleaseDC)> procReleaseDC;
extern BoundFunction<decltype(&::SystemParametersInfoW)> procSystemParametersInfoW;
extern BoundFunction<decltype(&::GetSysColor)> procGetSysColor;
extern BoundFunction<decltype(&::GetSysColorBrush)> procGetSysColorBrush;
// Windows 10 1607 and later only: check available() first.
extern BoundFunction<decltype(&::GetDpiForWindow)> procGetDpiForWindow;
extern BoundFunction<decltype(&::GetDpiForSystem)> procGetDpiForSystem;
extern BoundFunction<decltype(&::SystemParametersInfoForDpi)> procSystemParametersInfoForDpi;

extern BoundFunction<decltype(&::RegOpenKeyExW)> procRegOpenKeyExW;
extern BoundFunction<decltype(&::RegEnumValueW)> procRegEnumValueW;
extern BoundFunction<decltype(&::RegCloseKey)> procRegCloseKey;
extern BoundFunction<decltype(&::RegQueryValueExW)> procRegQueryValueExW;

extern BoundFunction<decltype(&::GetDeviceCaps)> procGetDeviceCaps;
extern BoundFunction<decltype(&::CreateFontIndirectW)> procCreateFontIndirectW;
extern BoundFunction<decltype(&::DeleteObject)> procDeleteObject;
extern BoundFunction<decltype(&::SetTextColor)> procSetTextColor;
extern BoundFunction<decltype(&::SetBkColor)> procSetBkColor;

// The device list, for Detect's port names. Check available() first: Detect
// does without names rather than end the program.
extern BoundFunction<decltype(&::SetupDiGetClassDevsW)> procSetupDiGetClassDevsW;
extern BoundFunction<decltype(&::SetupDiEnumDeviceInfo)> procSetupDiEnumDeviceInfo;
extern BoundFunction<decltype(&::SetupDiGetDeviceInstanceIdW)> procSetupDiGetDeviceInstanceIdW;
extern BoundFunction<decltype(&::SetupDiGetDeviceRegistryPropertyW)> procSetupDiGetDeviceRegistryPropertyW;
extern BoundFunction<decltype(&::SetupDiOpenDevRegKey)> procSetupDiOpenDevRegKey;
extern BoundFunction<decltype(&::SetupDiDestroyDeviceInfoList)> procSetupDiDestroyDeviceInfoList;

// Explorer, for the flash record's folder.
extern BoundFunction<decltype(&::ShellExecuteW)> procShellExecuteW;

#endif
