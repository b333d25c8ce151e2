#include "gui/port_scan.h"

#include "gui/com_ports.h"
#include "gui/controls.h"
#include "gui/system_functions.h"
#include "gui/ui_constants.h"
#include "platform/win_text.h"

namespace {

// {4D36E978-E325-11CE-BFC1-08002BE10318}: the Ports (COM and LPT) class.
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

bool deviceListAvailable() {
    return procSetupDiGetClassDevsW.available() && procSetupDiEnumDeviceInfo.available() &&
           procSetupDiGetDeviceInstanceIdW.available() && procSetupDiGetDeviceRegistryPropertyW.available() &&
           procSetupDiOpenDevRegKey.available() && procSetupDiDestroyDeviceInfoList.available();
}

std::string textProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t buf[512] = {};
    if (!procSetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, reinterpret_cast<BYTE*>(buf),
                                               sizeof buf - sizeof(wchar_t), nullptr))
        return "";
    return narrow(std::wstring(buf, wcsnlen(buf, 511)));
}

std::string portNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    HKEY key = procSetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return "";
    wchar_t buf[64] = {};
    DWORD type = 0, size = sizeof buf - sizeof(wchar_t);
    LONG rc = procRegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    procRegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return "";
    return narrow(std::wstring(buf, wcsnlen(buf, 63)));
}

// Calls take(set, device, instanceId) for each device present of the class
// (or, with an enumerator, of every class under that enumerator).
template <class Take>
void eachDevice(const GUID* cls, const wchar_t* enumerator, Take take) {
    DWORD flags = DIGCF_PRESENT | (cls ? 0 : DIGCF_ALLCLASSES);
    HDEVINFO set = procSetupDiGetClassDevsW(cls, enumerator, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; procSetupDiEnumDeviceInfo(set, i, &device); ++i) {
        wchar_t id[512] = {};
        if (!procSetupDiGetDeviceInstanceIdW(set, &device, id, 512, nullptr)) continue;
        take(set, device, narrow(std::wstring(id, wcsnlen(id, 511))));
    }
    procSetupDiDestroyDeviceInfoList(set);
}

}  // namespace

std::vector<std::string> registryPortNames() {
    std::vector<std::string> found;
    HKEY key = nullptr;
    if (procRegOpenKeyExW(reinterpret_cast<HKEY>(hkeyLocalMachine), utf16p(kSerialCommKey).get(), 0, keyRead,
                          &key) != 0)
        return found;
    bool more = true;
    for (DWORD index = 0; more; ++index) {
        wchar_t name[260] = {};
        wchar_t data[260] = {};
        DWORD nameLen = 260;          // units
        DWORD dataLen = sizeof data;  // bytes
        LONG rc = procRegEnumValueW(key, index, name, &nameLen, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                                    &dataLen);
        switch (registryStep(rc)) {
        case RegistryStep::Stop:
            more = false;
            break;
        case RegistryStep::Skip:
            break;
        case RegistryStep::Take: {
            // Up to the first NUL; data that fills the buffer may have none.
            std::string port = portNameFromValue(narrow(std::wstring(data, wcsnlen(data, 260))));
            if (!port.empty()) found.push_back(port);
            break;
        }
        }
    }
    procRegCloseKey(key);
    return found;
}

PortScan scanPorts() {
    PortScan scan;
    std::vector<DeviceEntry> portDevices;
    if (deviceListAvailable()) {
        eachDevice(&kPortsClass, nullptr, [&](HDEVINFO set, SP_DEVINFO_DATA& device, const std::string& id) {
            std::string description = textProperty(set, device, SPDRP_DEVICEDESC);
            if (description.empty()) description = textProperty(set, device, SPDRP_FRIENDLYNAME);
            portDevices.push_back({id, description, portNameOf(set, device)});
        });
        eachDevice(nullptr, L"USB", [&](HDEVINFO, SP_DEVINFO_DATA&, const std::string& id) {
            if (std::optional<UsbId> usb = usbIdIn(id)) scan.usbDevices.push_back(*usb);
        });
    }
    scan.ports = serialPorts(registryPortNames(), portDevices);
    return scan;
}
