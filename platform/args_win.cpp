#include "platform/args.h"

#include <windows.h>

#include "platform/win_text.h"

// The C runtime's own UTF-16 split of the command line (msvcrt.dll, already
// in the import table). CommandLineToArgvW would put shell32.dll into the
// import table, and so load it, user32.dll and everything they import into
// every start, before main has restricted where DLLs may come from (Wine's
// user32.dll, for one, imports zlib1.dll by name).
struct CrtStartupInfo {
    int newMode;
};
extern "C" __declspec(dllimport) int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                                                            int expandWildcards, CrtStartupInfo* info);

// The C runtime's char argv is in the ANSI code page; the UTF-16 one keeps
// every character of a path.
std::vector<std::string> commandLineArgs(int, char**) {
    std::vector<std::string> args;
    int n = 0;
    wchar_t** wargv = nullptr;
    wchar_t** wenv = nullptr;
    CrtStartupInfo info{0};
    if (__wgetmainargs(&n, &wargv, &wenv, 0, &info) < 0 || !wargv) return args;
    for (int i = 0; i < n; ++i) args.push_back(narrow(wargv[i]));
    return args;
}
