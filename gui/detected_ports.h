// The serial ports as Detect shows them: each port with its device's name
// and, for USB, its vendor and product ID; which port the port box gets; and
// a hint for a USB serial adapter that Windows has no driver for, which is
// no port at all. Plain decisions; gui/port_scan_win.cpp reads the system's
// lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class PortBus {
    Unknown,    // nothing known beyond the name (the registry alone)
    Usb,        // a USB device, or a port its driver makes of one (FTDIBUS)
    Bluetooth,  // a Bluetooth serial link: never the unit
    Other,      // built in (ACPI, PCI) or a driver's own
};

struct UsbId {
    uint16_t vid = 0;
    uint16_t pid = 0;
    bool operator==(const UsbId&) const = default;
};

struct DetectedPort {
    std::string name;    // "COM7"
    std::string device;  // "USB-SERIAL CH340"; empty when not known
    PortBus bus = PortBus::Unknown;
    std::optional<UsbId> usb;  // for a USB port whose ID could be read
};

// One entry of the system's device list: a device's instance ID
// ("USB\VID_1A86&PID_7523\5&2A3F..."), its description, and for a port the
// name its settings give it ("COM7").
struct DeviceEntry {
    std::string instanceId;
    std::string description;
    std::string portName;
};

// The vendor and product ID in a device instance ID ("VID_1A86" and
// "PID_7523", in either case, however joined: FTDI's own driver writes
// "VID_0403+PID_6001").
std::optional<UsbId> usbIdIn(const std::string& instanceId);
// The bus a device instance ID's enumerator (its part before the first
// backslash) stands for.
PortBus busOf(const std::string& instanceId);

// The ports Detect lists: each name the registry gives, once, in the order
// of their numbers, with what the device list says of the port of that name.
// A port the device list knows but the registry does not has no driver
// running, and is left out.
std::vector<DetectedPort> serialPorts(const std::vector<std::string>& registryNames,
                                    const std::vector<DeviceEntry>& portDevices);

// A USB serial bridge chip, by vendor and product ID.
struct SerialBridge {
    UsbId id;
    const char* named;  // the chip as a sentence begins with it: "A CH340", "An FTDI"
};
extern const std::vector<SerialBridge> kSerialBridges;
const SerialBridge* serialBridge(const UsbId& id);

// A port's line in the port box's list and the log box:
//   "COM7 — USB-SERIAL CH340 (1A86:7523)", "COM4 — <name> (Bluetooth)",
//   "COM1 — Communications Port", "COM1" when nothing is known of it.
std::string portItemText(const DetectedPort& port);
// The port a port box text names: a list line's port, or the text itself.
std::string portFromBoxText(const std::string& text);

struct DetectOutcome {
    std::string portText;             // the port box's text
    std::vector<std::string> items;   // the port box's list
    std::vector<std::string> hints;   // lines for the log box
};

// What Detect does with the port box.
//   boxText: the box's text now; programText: the text the program last put
//   there itself ("COM3" at start). A text the operator gave (boxText is not
//   programText) that names a present port is never changed. Otherwise,
//   when exactly one port is a USB port (or, where no port's bus is known,
//   exactly one port is there) that port is chosen; an empty box gets the
//   list's first port; anything else stays.
//   usbDevices: the USB devices present. One that is a known serial bridge
//   but no listed port's device gets a hint: "A CH340 USB serial adapter is
//   plugged in but has no driver installed".
DetectOutcome detectOutcome(const std::string& boxText, const std::string& programText,
                            const std::vector<DetectedPort>& ports, const std::vector<UsbId>& usbDevices);
