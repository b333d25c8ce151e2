#include "platform/args.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win_text.h"

// The C runtime's argv is in the ANSI code page; the UTF-16 command line
// keeps every character of a path.
std::vector<std::string> commandLineArgs(int, char**) {
    std::vector<std::string> args;
    int n = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wargv) return args;
    for (int i = 0; i < n; ++i) args.push_back(narrow(wargv[i]));
    LocalFree(wargv);
    return args;
}
