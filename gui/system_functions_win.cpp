#include "gui/system_functions.h"

#include "gui/ui_constants.h"
#include "platform/win_text.h"

// Constant-initialised: building the table loads nothing.
constinit SystemLibrary kernel32(L"kernel32.dll");
constinit SystemLibrary user32(L"user32.dll");
constinit SystemLibrary advapi32(L"advapi32.dll");
constinit SystemLibrary gdi32(L"gdi32.dll");
constinit SystemLibrary setupapi(L"setupapi.dll");
constinit SystemLibrary shell32(L"shell32.dll");

constinit BoundFunction<decltype(&::GetModuleHandleW)> procGetModuleHandleW(kernel32, "GetModuleHandleW");
constinit BoundFunction<decltype(&::GetWindowsDirectoryW)> procGetWindowsDirectoryW(kernel32, "GetWindowsDirectoryW");

constinit BoundFunction<decltype(&::RegisterClassExW)> procRegisterClassExW(user32, "RegisterClassExW");
constinit BoundFunction<decltype(&::CreateWindowExW)> procCreateWindowExW(user32, "CreateWindowExW");
constinit BoundFunction<decltype(&::DefWindowProcW)> procDefWindowProcW(user32, "DefWindowProcW");
constinit BoundFunction<decltype(&::ShowWindow)> procShowWindow(user32, "ShowWindow");
constinit BoundFunction<decltype(&::UpdateWindow)> procUpdateWindow(user32, "UpdateWindow");
constinit BoundFunction<decltype(&::GetMessageW)> procGetMessageW(user32, "GetMessageW");
constinit BoundFunction<decltype(&::TranslateMessage)> procTranslateMessage(user32, "TranslateMessage");
constinit BoundFunction<decltype(&::DispatchMessageW)> procDispatchMessageW(user32, "DispatchMessageW");
constinit BoundFunction<decltype(&::PostQuitMessage)> procPostQuitMessage(user32, "PostQuitMessage");
constinit BoundFunction<decltype(&::SendMessageW)> procSendMessageW(user32, "SendMessageW");
constinit BoundFunction<decltype(&::SetWindowTextW)> procSetWindowTextW(user32, "SetWindowTextW");
constinit BoundFunction<decltype(&::GetWindowTextW)> procGetWindowTextW(user32, "GetWindowTextW");
constinit BoundFunction<decltype(&::MessageBoxW)> procMessageBoxW(user32, "MessageBoxW");
constinit BoundFunction<decltype(&::EnableWindow)> procEnableWindow(user32, "EnableWindow");
constinit BoundFunction<decltype(&::DestroyWindow)> procDestroyWindow(user32, "DestroyWindow");
constinit BoundFunction<decltype(&::LoadImageW)> procLoadImageW(user32, "LoadImageW");
constinit BoundFunction<decltype(&::SetTimer)> procSetTimer(user32, "SetTimer");
constinit BoundFunction<decltype(&::KillTimer)> procKillTimer(user32, "KillTimer");
constinit BoundFunction<decltype(&::PostMessageW)> procPostMessageW(user32, "PostMessageW");
constinit BoundFunction<decltype(&::LoadCursorW)> procLoadCursorW(user32, "LoadCursorW");
constinit BoundFunction<decltype(&::IsDialogMessageW)> procIsDialogMessageW(user32, "IsDialogMessageW");
constinit BoundFunction<decltype(&::GetFocus)> procGetFocus(user32, "GetFocus");
constinit BoundFunction<decltype(&::SetFocus)> procSetFocus(user32, "SetFocus");
constinit BoundFunction<decltype(&::GetKeyState)> procGetKeyState(user32, "GetKeyState");
constinit BoundFunction<decltype(&::GetNextDlgTabItem)> procGetNextDlgTabItem(user32, "GetNextDlgTabItem");
constinit BoundFunction<decltype(&::GetDlgCtrlID)> procGetDlgCtrlID(user32, "GetDlgCtrlID");
constinit BoundFunction<decltype(&::SetWindowPos)> procSetWindowPos(user32, "SetWindowPos");
constinit BoundFunction<decltype(&::IsWindowVisible)> procIsWindowVisible(user32, "IsWindowVisible");
constinit BoundFunction<decltype(&::GetDC)> procGetDC(user32, "GetDC");
constinit BoundFunction<decltype(&::ReleaseDC)> procReleaseDC(user32, "ReleaseDC");
constinit BoundFunction<decltype(&::SystemParametersInfoW)> procSystemParametersInfoW(user32, "SystemParametersInfoW");
constinit BoundFunction<decltype(&::GetSysColor)> procGetSysColor(user32, "GetSysColor");
constinit BoundFunction<decltype(&::GetSysColorBrush)> procGetSysColorBrush(user32, "GetSysColorBrush");
constinit BoundFunction<decltype(&::GetDpiForWindow)> procGetDpiForWindow(user32, "GetDpiForWindow");
constinit BoundFunction<decltype(&::GetDpiForSystem)> procGetDpiForSystem(user32, "GetDpiForSystem");
constinit BoundFunction<decltype(&::SystemParametersInfoForDpi)> procSystemParametersInfoForDpi(
    user32, "SystemParametersInfoForDpi");

constinit BoundFunction<decltype(&::RegOpenKeyExW)> procRegOpenKeyExW(advapi32, "RegOpenKeyExW");
constinit BoundFunction<decltype(&::RegEnumValueW)> procRegEnumValueW(advapi32, "RegEnumValueW");
constinit BoundFunction<decltype(&::RegCloseKey)> procRegCloseKey(advapi32, "RegCloseKey");
constinit BoundFunction<decltype(&::RegQueryValueExW)> procRegQueryValueExW(advapi32, "RegQueryValueExW");

constinit BoundFunction<decltype(&::GetDeviceCaps)> procGetDeviceCaps(gdi32, "GetDeviceCaps");
constinit BoundFunction<decltype(&::CreateFontIndirectW)> procCreateFontIndirectW(gdi32, "CreateFontIndirectW");
constinit BoundFunction<decltype(&::DeleteObject)> procDeleteObject(gdi32, "DeleteObject");
constinit BoundFunction<decltype(&::SetTextColor)> procSetTextColor(gdi32, "SetTextColor");
constinit BoundFunction<decltype(&::SetBkColor)> procSetBkColor(gdi32, "SetBkColor");

constinit BoundFunction<decltype(&::SetupDiGetClassDevsW)> procSetupDiGetClassDevsW(setupapi, "SetupDiGetClassDevsW");
constinit BoundFunction<decltype(&::SetupDiEnumDeviceInfo)> procSetupDiEnumDeviceInfo(setupapi, "SetupDiEnumDeviceInfo");
constinit BoundFunction<decltype(&::SetupDiGetDeviceInstanceIdW)> procSetupDiGetDeviceInstanceIdW(
    setupapi, "SetupDiGetDeviceInstanceIdW");
constinit BoundFunction<decltype(&::SetupDiGetDeviceRegistryPropertyW)> procSetupDiGetDeviceRegistryPropertyW(
    setupapi, "SetupDiGetDeviceRegistryPropertyW");
constinit BoundFunction<decltype(&::SetupDiOpenDevRegKey)> procSetupDiOpenDevRegKey(setupapi, "SetupDiOpenDevRegKey");
constinit BoundFunction<decltype(&::SetupDiDestroyDeviceInfoList)> procSetupDiDestroyDeviceInfoList(
    setupapi, "SetupDiDestroyDeviceInfoList");

constinit BoundFunction<decltype(&::ShellExecuteW)> procShellExecuteW(shell32, "ShellExecuteW");

// Calling procMessageBoxW in the usual way would come back into this function when MessageBoxW
// itself is missing, and so recurse without end. Here a failed lookup just skips the box.
void systemFunctionMissing(const Error& err) {
    // Asked without the handler, so that a missing MessageBoxW ends here too.
    Result<decltype(&::MessageBoxW)> box = procMessageBoxW.function().as<decltype(&::MessageBoxW)>();
    if (!box.err) {
        std::wstring text = widen("The program cannot run on this system:\n" + err.text());
        std::wstring title = widen(kWindowTitle);
        // The box has no owner, so it can be shown before the main window exists, and the process
        // ends only after the operator closes it.
        box.value(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
    }
    // Called directly and not through the table, so it does not depend on a lookup that may be
    // what failed. It does not return, as the declaration promises, and the callers' local objects
    // are not destroyed.
    ExitProcess(1);
}
