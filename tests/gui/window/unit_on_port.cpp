/*
 * Drives the Linux side of the COM9 tests from a Windows program under Wine. Each step builds a
 * command line for unit_on_port.sh, starts it through /bin/sh and waits for a marker file, which
 * is how success gets back. A test asks missing() first, then calls startPort() and later
 * startUnit(); TearDown stops whatever startPort() began. The unit's output is read back from a
 * file in the shared folder.
 */
#include "unit_on_port.h"

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/win_text.h"

namespace {

std::string envText(const wchar_t* name) {
    wchar_t buf[4096];
    // When the buffer is too small the call returns the size needed, so a value that does not fit
    // counts as unset.
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    return n > 0 && n < 4096 ? narrow(std::wstring(buf, n)) : std::string();
}

// Runs a shell script on the Linux side; true when it touched `done` in time.
bool shell(const std::string& script, const std::string& done, int timeoutMs = 30000) {
    std::wstring doneFile = widen("Z:" + done);
    // A marker left by an earlier call would end the wait at once.
    DeleteFileW(doneFile.c_str());
    std::wstring app = L"Z:\\bin\\sh";
    // The && means a failing script leaves no marker, so its failure shows up as a timeout.
    std::wstring cmd = widen(windowsCommandLine("/bin/sh", {"-c", script + " && touch '" + done + "'"}));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, hence the writable buffer.
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return waitUntil([&] { return GetFileAttributesW(doneFile.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs);
}

std::string shQuoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

void UnitOnCom9::SetUp() {
    AppWindow::SetUp();
    prefix = envText(L"WINEPREFIX");
    unitBin = envText(L"TALLYBOX_UNIT_BIN");
}

void UnitOnCom9::TearDown() {
    if (started_) (void)side("stop " + shQuoted(dir) + " " + shQuoted(prefix), "stopped");
    AppWindow::TearDown();
}

std::string UnitOnCom9::missing() const {
    if (!underWine() || prefix.empty()) return "needs Wine (its prefix's dosdevices)";
    if (unitBin.empty()) return "TALLYBOX_UNIT_BIN (the virtual unit's folder) is not set";
    if (GetFileAttributesW(widen("Z:" + unitBin + "/tallybox-unit").c_str()) == INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesW(L"Z:\\usr\\bin\\socat") == INVALID_FILE_ATTRIBUTES)
        return "needs tallybox-unit in " + unitBin + " and socat";
    return "";
}

bool UnitOnCom9::side(const std::string& args, const std::string& doneName) {
    // Markers lie beside dir, not in it: "ready" becomes ".../unit-on-com9-ready".
    return shell("sh " + shQuoted(sourceTreePath("tests/gui/window/unit_on_port.sh")) + " " + args, dir + "-" + doneName);
}

bool UnitOnCom9::startPort() {
    // Set before the attempt, so TearDown also cleans up after a start that failed halfway.
    started_ = true;
    return side("port " + shQuoted(dir) + " " + shQuoted(prefix) + " " + shQuoted(sourceTreePath("tools/main_unit_sim.py")),
                "ready");
}

bool UnitOnCom9::startUnit() { return side("unit " + shQuoted(dir) + " " + shQuoted(unitBin), "unit-started"); }

bool UnitOnCom9::unplug() { return side("unplug " + shQuoted(dir) + " " + shQuoted(prefix), "unplugged"); }

bool UnitOnCom9::plug() { return side("plug " + shQuoted(dir) + " " + shQuoted(prefix), "plugged"); }

std::string UnitOnCom9::unitConsole() const { return readFile("Z:" + dir + "/unit.out").value; }

std::string UnitOnCom9::lastKey() const {
    const std::string console = unitConsole();
    const std::string head = "\nDevice Key: ";
    size_t at = console.rfind(head);
    // The last match counts, as the console may hold more than one key line.
    if (at == std::string::npos) return "";
    size_t end = console.find('\n', at + head.size());
    // The head is 13 characters: with a match at 0 and the line end at 17, the key is the 4
    // characters from 13. An unfinished last line is taken to its end.
    return console.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
}
