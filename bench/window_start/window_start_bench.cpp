// Window start benchmark: the time from starting a process to its main window
// being visible, for the product and for a minimal program that opens one
// empty window, measured in turns in the same run. Each program runs from a
// folder of its own (the product writes its icons beside itself), is found by
// its window class and process, and is closed again afterwards. Prints its
// rounds in the report's form (scripts/bench-report.sh).
//   window_start_bench APP_EXE EMPTY_EXE
#include <windows.h>

#include "tally_version.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 15;
constexpr double kMaxRatio = 1.3;

struct Program {
    std::wstring exe;
    const wchar_t* windowClass;
    std::vector<double> ms;
};

HWND visibleWindowOf(DWORD pid, const wchar_t* cls) {
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// One start: milliseconds until the window is visible, or -1. The window is
// looked for every millisecond; each look is one small request to the
// window system.
double startOnce(const Program& p) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + p.exe + L"\"";
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(p.exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    HWND w = nullptr;
    for (int waited = 0; waited < 30000 && !w; ++waited) {
        w = visibleWindowOf(pi.dwProcessId, p.windowClass);
        if (!w) Sleep(1);
    }
    QueryPerformanceCounter(&t1);
    if (w) PostMessageW(w, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!w) return -1;
    return double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(freq.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_start_bench APP_EXE EMPTY_EXE\n");
        return 2;
    }
    Program app{argv[1], L"KorvaTallyboxFlasher" TALLY_VERSION_DIGITS "Compact", {}};
    Program empty{argv[2], L"TallyBenchEmptyWindow", {}};
    // One start of each first, not counted: the first start of a program
    // under Wine also loads its libraries from disk.
    if (startOnce(empty) < 0 || startOnce(app) < 0) {
        std::fprintf(stderr, "a window did not show\n");
        return 1;
    }
    for (int i = 0; i < kRounds; ++i) {
        for (Program* p : {&empty, &app}) {
            double ms = startOnce(*p);
            if (ms < 0) {
                std::fprintf(stderr, "a window did not show\n");
                return 1;
            }
            p->ms.push_back(ms);
        }
    }
    // Each round's two starts run close together, so the ratio within a
    // round is less swayed by what else the machine is doing than the ratio
    // of two medians would be.
    std::printf("name window start under Wine: the product / an empty window, same manifest\nunit ms\nlimit %.2f\n", kMaxRatio);
    for (int i = 0; i < kRounds; ++i) std::printf("run %.1f %.1f\n", app.ms[i], empty.ms[i]);
    return 0;
}
