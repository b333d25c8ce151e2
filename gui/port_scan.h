// The serial ports as Windows lists them: the names under the registry's
// SERIALCOMM key (the ports whose drivers run), what the device list
// (SetupAPI) says of each, and the USB devices present. Any thread; it
// touches no window.
#pragma once
#ifdef _WIN32

#include <string>
#include <vector>

#include "gui/detected_ports.h"

struct PortScan {
    std::vector<DetectedPort> ports;  // in the order of their numbers
    std::vector<UsbId> usbDevices;    // every USB device present, each interface of one too
};

// The port names under HARDWARE\DEVICEMAP\SERIALCOMM, as found (upper case,
// unsorted, maybe twice); none when the key cannot be read.
std::vector<std::string> registryPortNames();

// The registry's ports with their device names, and the USB devices. Where
// the device list cannot be read the ports come without names.
PortScan scanPorts();

#endif
