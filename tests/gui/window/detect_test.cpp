// Detect: the serial ports in the registry's SERIALCOMM key, listed in
// numeric order in the port box, while the window keeps answering.
//
// Wine makes HARDWARE\DEVICEMAP\SERIALCOMM itself, a volatile key holding
// COM1 (its first serial device); values added to it live as long as the
// Wine server. The test adds its values and deletes none: Wine cannot make
// the key again once it is gone.
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/win_text.h"

namespace {

const wchar_t* const kSerialComm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Value name and data, as serial drivers write them.
const std::vector<std::pair<std::wstring, std::wstring>> kTestPorts = {
    {L"\\Device\\TallyTest0", L"COM10"}, {L"\\Device\\TallyTest1", L"COM3"},
    {L"\\Device\\TallyTest2", L"COM4"},  {L"\\Device\\TallyTest3", L"com5 "},
    {L"\\Device\\TallyTest4", L"COM3"},  {L"\\Device\\TallyTest5", L"CNCA0"},
    {L"\\Device\\TallyTest6", L"COMX"},
};

// The key's values not written by this test, as name=data.
std::vector<std::string> otherValues(HKEY key) {
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[260] = {}, data[260] = {};
        DWORD nameLen = 260, dataLen = sizeof data;
        LONG rc = RegEnumValueW(key, i, name, &nameLen, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &dataLen);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        if (std::wstring(name).starts_with(L"\\Device\\TallyTest")) continue;
        out.push_back(narrow(name) + "=" + narrow(data));
    }
    return out;
}

}  // namespace

class DetectWindow : public AppWindow {
protected:
    // Presses Detect and waits for its end, probing the window meanwhile.
    // Returns the number of probes it did not answer in time.
    int detect() {
        typeInto(control(kStatusLine), "-");
        int unanswered = 0;
        press(control(kDetectButton));
        bool done = waitUntil([&] {
            if (!answers(mainWindow)) ++unanswered;
            return text(kStatusLine) == "COM detected";
        });
        EXPECT_TRUE(done) << "status line: " << text(kStatusLine);
        return unanswered;
    }
};

TEST_F(DetectWindow, ListsTheRegistrysPortsInNumericOrderAndKeepsThePortText) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key), ERROR_SUCCESS)
        << "Wine makes this key when its server starts";
    ASSERT_EQ(otherValues(key), (std::vector<std::string>{"\\Device\\Serial0=COM1"}))
        << "the expected list below assumes Wine's COM1 alone";
    for (const auto& [name, data] : kTestPorts) {
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
    const std::vector<std::string> detected = {"COM1", "COM3", "COM4", "COM5", "COM10", "COMX"};

    open();
    EXPECT_EQ(detect(), 0);
    EXPECT_EQ(comboItems(control(kPortBox)), detected);
    EXPECT_EQ(text(kPortBox), "COM3") << "the text at start stays";
    EXPECT_EQ(comboSelection(control(kPortBox)), -1);
    EXPECT_EQ(text(kLogBox), "COM ports detected. Select port then click Flash.");
    EXPECT_TRUE(IsWindowEnabled(control(kDetectButton)));

    // A port the operator typed survives, listed or not.
    typeInto(control(kPortBox), "COM42");
    EXPECT_EQ(detect(), 0);
    EXPECT_EQ(text(kPortBox), "COM42");
    EXPECT_EQ(comboItems(control(kPortBox)), detected);

    // An emptied port box gets the first port found.
    typeInto(control(kPortBox), "");
    EXPECT_EQ(detect(), 0);
    EXPECT_EQ(text(kPortBox), "COM1");
    EXPECT_EQ(comboSelection(control(kPortBox)), -1);
}

TEST_F(DetectWindow, ClosingTheWindowDuringADetectionEndsTheProgramWithZero) {
    open();
    press(control(kDetectButton));
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(app->waitForExit(), std::optional<DWORD>(0));
}
