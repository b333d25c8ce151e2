// The system function table: the Windows functions the front end calls,
// bound by name at run time from kernel32.dll, user32.dll and advapi32.dll in
// the system folder. Nothing is loaded before the first call: a library is
// loaded on the first call of any of its functions, a function is looked up
// on its own first call, and both stay bound for the run. The front end
// makes every Windows user-interface and registry call through this table.
#pragma once
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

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

private:
    SystemFunction fn_;
};

extern SystemLibrary kernel32;
extern SystemLibrary user32;
extern SystemLibrary advapi32;

extern BoundFunction<decltype(&::GetModuleHandleW)> procGetModuleHandleW;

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

extern BoundFunction<decltype(&::RegOpenKeyExW)> procRegOpenKeyExW;
extern BoundFunction<decltype(&::RegEnumValueW)> procRegEnumValueW;
extern BoundFunction<decltype(&::RegCloseKey)> procRegCloseKey;

#endif
