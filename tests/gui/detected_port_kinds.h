// Ports as Detect finds them, of each kind, for the tests of what the
// window does with them.
#pragma once

#include "gui/detected_ports.h"

inline const UsbId kCh340{0x1A86, 0x7523};

inline DetectedPort usbPort(const char* name, const char* device = "USB-SERIAL CH340", UsbId id = kCh340) {
    return {name, device, PortBus::Usb, id};
}
inline DetectedPort btPort(const char* name) {
    return {name, "Standard Serial over Bluetooth link", PortBus::Bluetooth, {}};
}
inline DetectedPort builtIn(const char* name) { return {name, "Communications Port", PortBus::Other, {}}; }
// Only its name known, as under Wine.
inline DetectedPort bare(const char* name) { return {name, "", PortBus::Unknown, {}}; }
