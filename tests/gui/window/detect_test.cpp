// Detect: the serial ports in the registry's SERIALCOMM key, listed in
// numeric order in the port box, while the window keeps answering; with the
// names the device list gives them, and a hint for an adapter that has no
// driver.
//
// Wine makes HARDWARE\DEVICEMAP\SERIALCOMM itself, a volatile key holding
// COM1 (its first serial device); values added to it live as long as the
// Wine server. The first test adds its values and deletes none: Wine cannot
// make the key again once it is gone.
//
// Wine's device list (SetupAPI) holds no port and no USB device: its COM
// ports are SERIALCOMM values only. It keeps devices that a program creates
// in it, though, and lists them as present; the test with device names
// makes its own there, as a driver's installation would, and removes them.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"

#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include "launcher/job_files.h"
#include "platform/fs.h"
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

namespace {

// Devices made in Wine's device list for one test, and a SERIALCOMM value
// for each port among them; all removed again when the object goes.
class PlantedDevices {
public:
    ~PlantedDevices() {
        for (auto& [set, device] : made_) {
            SetupDiRemoveDevice(set, &device);
            SetupDiDestroyDeviceInfoList(set);
        }
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            for (const std::wstring& name : values_) RegDeleteValueW(key, name.c_str());
            RegCloseKey(key);
        }
    }
    // A device of the class; with a port name, a port whose driver runs.
    bool add(const GUID& cls, const std::wstring& instanceId, const std::wstring& description,
             const std::wstring& port = L"") {
        HDEVINFO set = SetupDiCreateDeviceInfoList(&cls, nullptr);
        if (set == INVALID_HANDLE_VALUE) return false;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiCreateDeviceInfoW(set, instanceId.c_str(), &cls, description.c_str(), nullptr, 0, &device) ||
            !SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr)) {
            SetupDiDestroyDeviceInfoList(set);
            return false;
        }
        made_.push_back({set, device});
        SetupDiSetDeviceRegistryPropertyW(set, &device, SPDRP_DEVICEDESC,
                                          reinterpret_cast<const BYTE*>(description.c_str()),
                                          static_cast<DWORD>((description.size() + 1) * sizeof(wchar_t)));
        if (port.empty()) return true;
        HKEY dev = SetupDiCreateDevRegKeyW(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        if (dev == INVALID_HANDLE_VALUE) return false;
        RegSetValueExW(dev, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                       static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(dev);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
        std::wstring value = L"\\Device\\TallyPlanted" + std::to_wstring(values_.size());
        values_.push_back(value);
        LONG rc = RegSetValueExW(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                                 static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }

private:
    std::vector<std::pair<HDEVINFO, SP_DEVINFO_DATA>> made_;
    std::vector<std::wstring> values_;
};

bool listed(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

TEST_F(DetectWindow, NamesTheAdaptersPortChoosesItAndHintsAtOneWithoutDriver) {
    if (!underWine()) GTEST_SKIP() << "plants devices in the system's device list";
    PlantedDevices devices;
    ASSERT_TRUE(devices.add(GUID_DEVCLASS_PORTS, L"USB\\VID_1A86&PID_7523\\TALLYTEST1", L"USB-SERIAL CH340", L"COM7"));
    ASSERT_TRUE(devices.add(GUID_DEVCLASS_PORTS, L"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}\\TALLYTEST2",
                            L"Standard Serial over Bluetooth link", L"COM14"));
    // Plugged in, no driver: a USB device and no port.
    ASSERT_TRUE(devices.add(GUID_DEVCLASS_USB, L"USB\\VID_10C4&PID_EA60\\TALLYTEST3",
                            L"CP2102 USB to UART Bridge Controller"));
    provideTool("[*]\nexit 1\n");

    open();
    EXPECT_EQ(detect(), 0);
    const std::vector<std::string> items = comboItems(control(kPortBox));
    EXPECT_TRUE(listed(items, "COM7 \u2014 USB-SERIAL CH340 (1A86:7523)")) << ::testing::PrintToString(items);
    EXPECT_TRUE(listed(items, "COM14 \u2014 Standard Serial over Bluetooth link (Bluetooth)"))
        << ::testing::PrintToString(items);
    EXPECT_EQ(text(kPortBox), "COM7") << "the one USB serial port, for the start's COM3";
    EXPECT_EQ(text(kLogBox), "COM ports detected. Select port then click Flash.\r\n"
                             "A CP210x USB serial adapter is plugged in but has no driver installed");

    // The list line chosen is flashed as its port.
    const int line = static_cast<int>(std::find(items.begin(), items.end(),
                                                "COM7 \u2014 USB-SERIAL CH340 (1A86:7523)") - items.begin());
    choose(control(kPortBox), line);
    ASSERT_TRUE(waitUntil([&] { return text(kPortBox).rfind("COM7 \u2014", 0) == 0; })) << text(kPortBox);
    press(control(kFlashButton));
    ASSERT_TRUE(statusBecomes("Flash failed", 60000)) << text(kStatusLine) << " / " << text(kLogBox);
    Result<FlashConfig> job = decodeFlashConfig(readFile(workspaceFile(kJobFileName)).value);
    ASSERT_FALSE(job.err) << job.err.text();
    EXPECT_EQ(job.value.Port, "COM7");
    // A port the operator gave that is there stays.
    typeInto(control(kPortBox), "COM1");
    EXPECT_EQ(detect(), 0);
    EXPECT_EQ(text(kPortBox), "COM1");
    // One that is not there gives way to the adapter's.
    typeInto(control(kPortBox), "COM42");
    EXPECT_EQ(detect(), 0);
    EXPECT_EQ(text(kPortBox), "COM7");
    if (underWine()) EXPECT_TRUE(screenshot(mainWindow, buildTreePath("screenshots/window-detect-names.png")));
}
