// A person's path with a board on a serial port, under Wine: Wine's COM9 is
// one end of a pseudo-terminal pair (socat) whose other end carries the
// console of the virtual unit (the firmware built for this PC, paired with
// the main-unit simulator). Flash COM9 with the fake tool; after the upload
// the worker reads the unit's console and the log box ends on the unit's
// Device Key. The unit is started once the worker checks it: a pseudo-
// terminal has no RTS line, so the worker cannot restart it.
//   Needs TALLYBOX_UNIT_BIN (the native tree's bin folder, with tallybox-unit)
//   and socat; skipped without them.
#include <string>

#include "app_fixture.h"
#include "tally_version.h"
#include "launcher/job_files.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/win_text.h"

namespace {

std::string envText(const wchar_t* name) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    return n > 0 && n < 4096 ? narrow(std::wstring(buf, n)) : std::string();
}

// Runs a shell script on the Linux side; true when it touched `done` in time.
bool shell(const std::string& script, const std::string& done, int timeoutMs = 30000) {
    std::wstring doneFile = widen("Z:" + done);
    DeleteFileW(doneFile.c_str());
    std::wstring app = L"Z:\\bin\\sh";
    std::wstring cmd = widen(windowsCommandLine("/bin/sh", {"-c", script + " && touch '" + done + "'"}));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return waitUntil([&] { return GetFileAttributesW(doneFile.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs);
}

std::string linuxFile(const std::string& path) { return readFile("Z:" + path).value; }

// The last "Device Key: " line's key in a console transcript.
std::string lastKey(const std::string& console) {
    const std::string head = "\nDevice Key: ";
    size_t at = console.rfind(head);
    if (at == std::string::npos) return "";
    size_t end = console.find('\n', at + head.size());
    return console.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
}

}  // namespace

class UnitOnCom9 : public AppWindow {
protected:
    std::string dir = buildTreePath("unit-on-com9");
    std::string prefix = envText(L"WINEPREFIX");
    std::string unitBin = envText(L"TALLYBOX_UNIT_BIN");

    void TearDown() override {
        if (started_) (void)side("stop " + quoted(dir) + " " + quoted(prefix), "stopped");
        AppWindow::TearDown();
    }

    // Runs tests/gui/window/unit_on_port.sh with args; true when it ended well in time.
    bool side(const std::string& args, const std::string& doneName) {
        return shell("sh " + quoted(sourceTreePath("tests/gui/window/unit_on_port.sh")) + " " + args, dir + "-" + doneName);
    }
    static std::string quoted(const std::string& s) { return "'" + s + "'"; }

    // The pseudo-terminal pair, COM9 linked to its port end, the simulator.
    bool startPort() {
        started_ = true;
        return side("port " + quoted(dir) + " " + quoted(prefix) + " " + quoted(sourceTreePath("tools/main_unit_sim.py")),
                    "ready");
    }
    // The unit powers up.
    bool startUnit() { return side("unit " + quoted(dir) + " " + quoted(unitBin), "unit-started"); }

private:
    bool started_ = false;
};

TEST_F(UnitOnCom9, FlashingCom9EndsOnTheUnitsDeviceKey) {
    if (!underWine() || prefix.empty()) GTEST_SKIP() << "needs Wine (its prefix's dosdevices)";
    if (unitBin.empty()) GTEST_SKIP() << "TALLYBOX_UNIT_BIN (the virtual unit's folder) is not set";
    if (GetFileAttributesW(widen("Z:" + unitBin + "/tallybox-unit").c_str()) == INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesW(L"Z:\\usr\\bin\\socat") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "needs tallybox-unit in " << unitBin << " and socat";
    ASSERT_TRUE(startPort()) << linuxFile(dir + "/socat.log");

    provideTool("[upload]\nout Writing at 0x00010000... (37 %)\nout Writing at 0x00100000... (100 %)\n"
                "out Hard resetting via RTS pin...\n");
    open();
    typeInto(control(kPortBox), "COM9");
    press(control(kFlashButton));
    ASSERT_TRUE(waitUntil([&] { return text(kLogBox) == "Checking the unit..."; }, 60000)) << text(kLogBox);
    ASSERT_TRUE(startUnit());
    ASSERT_TRUE(waitUntil([&] { return text(kStatusLine) == "Flash complete"; }, 60000)) << text(kStatusLine);

    const std::string key = lastKey(linuxFile(dir + "/unit.out"));
    ASSERT_FALSE(key.empty()) << linuxFile(dir + "/unit.out");
    EXPECT_EQ(text(kLogBox), "Flash complete. Device Key: " + key);
    std::string log = readFile(workspaceFile(kLogFileName)).value;
    EXPECT_TRUE(log.ends_with("unit: Detected/paired by Korva.\r\nunit: Device Key: " + key + "\r\nFLASH COMPLETE\r\n"))
        << log;
    EXPECT_NE(log.find("\r\nunit: Korva Tally Box Firmware v" TALLY_VERSION), std::string::npos) << log;
    // Kept beside the unit's transcript, as an example of a checked flash.
    (void)writeFile("Z:" + dir + "/" + kLogFileName, log, 0644);

    EXPECT_TRUE(screenshot(mainWindow, buildTreePath("screenshots/window-unit-device-key.png")));
}
