// A program that another program holds open without sharing for a moment,
// as a scanner may hold the tool just unpacked from its archive: starting
// it waits until it is let go. Windows only (sharing modes are a Windows
// matter; Wine enforces them as Windows does).
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/win_text.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/temp_dir.h"

namespace {

// What the child wrote to standard output, read to its end.
std::string readAll(PipeReader& pipe) {
    std::string text;
    char buf[4096];
    for (;;) {
        Result<size_t> n = pipe.read(buf, sizeof buf);
        if (n.err || n.value == 0) return text;
        text.append(buf, n.value);
    }
}

// The error CreateProcessW itself gives for the program (0: it started, and
// is ended at once).
DWORD rawStartError(const std::string& exe) {
    std::wstring app = widen(exe);
    std::wstring cmd = L"\"" + app + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return GetLastError();
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

}  // namespace

TEST(HeldProgram, StartsOnceTheProgramHoldingItLetsGo) {
    TempDir dir;
    const std::string tool = dir.file("arduino-cli.exe");
    ASSERT_FALSE(copyExecutable(fakeCliPath(), tool));
    FakeCliSetup fake(dir.path(), "[*]\nout started\n");

    HANDLE hold = CreateFileW(widen(tool).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    ASSERT_EQ(rawStartError(tool), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "the hold keeps the program from starting";
    std::thread letGo([hold] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(hold);
    });

    ChildProcess child;
    ASSERT_FALSE(child.makePipes());
    Error err = child.start(tool, {"version"});
    letGo.join();
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(readAll(child.stdoutPipe()), "started\n");
    Result<uint32_t> code = child.wait();
    ASSERT_FALSE(code.err) << code.err.text();
    EXPECT_EQ(code.value, 0u);
}

#endif
