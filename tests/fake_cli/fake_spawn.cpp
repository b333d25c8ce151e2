/*
 * Launches this program's own executable a second time and returns at once, with CreateProcessW on
 * Windows and posix_spawn elsewhere; true means only that the new process was created.
 */
#include "fake_spawn.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <unistd.h>

extern char** environ;
#endif

#include "platform/fs.h"

bool startGrandchild() {
    Result<std::string> self = selfExePath();
    if (self.err) return false;
#ifdef _WIN32
    std::wstring exe;
    {
        int n = MultiByteToWideChar(CP_UTF8, 0, self.value.c_str(), -1, nullptr, 0);
        exe.resize(n);
        MultiByteToWideChar(CP_UTF8, 0, self.value.c_str(), -1, exe.data(), n);
        // With length -1 the count n includes the closing null, dropped here so that it does not
        // end up inside the command line.
        exe.resize(n - 1);
    }
    std::wstring cmd = L"\"" + exe + L"\" grandchild";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // TRUE lets the child inherit the three standard handles set above.
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
#else
    char arg[] = "grandchild";
    char* argv[] = {self.value.data(), arg, nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, self.value.c_str(), nullptr, nullptr, argv, environ) == 0;
#endif
}
