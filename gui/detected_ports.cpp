/*
 * Joins the port names of the registry with the device list, and decides what the port box offers
 * and shows after a detection. serialPorts looks up each name's device and reads its bus and USB
 * ID from the instance ID; portItemText makes the list items, and portFromBoxText gets the port
 * name back out of such an item. detectOutcome puts these together: the items, the port to show,
 * and hints about known adapters that have no port. Nothing here calls Windows or keeps state, so
 * each result depends on the arguments and the constant bridge table alone.
 */
#include "gui/detected_ports.h"

#include <algorithm>

#include "common/text.h"
#include "gui/com_ports.h"

// The bridges on the boards and cables the units are flashed with. Product
// IDs, not vendors alone: the same vendors make hubs and other chips that
// are no serial port.
const std::vector<SerialBridge> kSerialBridges = {
    {{0x1A86, 0x7523}, "A CH340"},     {{0x1A86, 0x7522}, "A CH340"},     {{0x1A86, 0x5523}, "A CH341"},
    {{0x1A86, 0x55D4}, "A CH9102"},    {{0x10C4, 0xEA60}, "A CP210x"},    {{0x10C4, 0xEA70}, "A CP210x"},
    {{0x10C4, 0xEA71}, "A CP210x"},    {{0x0403, 0x6001}, "An FTDI"},     {{0x0403, 0x6010}, "An FTDI"},
    {{0x0403, 0x6011}, "An FTDI"},     {{0x0403, 0x6014}, "An FTDI"},     {{0x0403, 0x6015}, "An FTDI"},
    {{0x303A, 0x1001}, "An Espressif"}, {{0x303A, 0x0002}, "An Espressif"},
};

namespace {

const char* const kDash = " \u2014 ";  // between a port and its device

std::optional<uint16_t> hexAfter(const std::string& upper, const char* tag) {
    size_t at = upper.find(tag);
    if (at == std::string::npos) return std::nullopt;
    // Steps over the tag, so a tag must be four characters long, as "VID_" and "PID_" are. Exactly
    // four hex digits must follow; fewer, or another character among them, give no value.
    at += 4;
    if (at + 4 > upper.size()) return std::nullopt;
    uint16_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        char c = upper[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        // The digits of "1A86" build up as 0x1, 0x1A, 0x1A8, 0x1A86; four digits cannot overflow
        // 16 bits.
        v = static_cast<uint16_t>(v * 16 + d);
    }
    return v;
}

std::string hex4(uint16_t v) {
    const char* digits = "0123456789ABCDEF";
    std::string s(4, '0');
    // Filled from the last digit back over a text of zeros, so leading zeros stay: 0x0403 gives
    // "0403".
    for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 0xF];
    return s;
}

bool sameName(const std::string& a, const std::string& b) { return upperAscii(a) == upperAscii(b); }

}  // namespace

std::optional<UsbId> usbIdIn(const std::string& instanceId) {
    const std::string upper = upperAscii(instanceId);
    std::optional<uint16_t> vid = hexAfter(upper, "VID_");
    std::optional<uint16_t> pid = hexAfter(upper, "PID_");
    if (!vid || !pid) return std::nullopt;
    return UsbId{*vid, *pid};
}

PortBus busOf(const std::string& instanceId) {
    // The part before the first backslash names the bus: "USB\VID_1A86&PID_7523\5" gives "USB".
    // Without a backslash find returns npos, and substr takes the whole text.
    const std::string enumerator = upperAscii(instanceId.substr(0, instanceId.find('\\')));
    if (enumerator.empty()) return PortBus::Unknown;
    if (enumerator == "USB" || enumerator == "FTDIBUS") return PortBus::Usb;
    // A prefix test, so that BTHENUM and other names beginning with BTH all count.
    if (enumerator.rfind("BTH", 0) == 0) return PortBus::Bluetooth;
    return PortBus::Other;
}

std::vector<DetectedPort> serialPorts(const std::vector<std::string>& registryNames,
                                    const std::vector<DeviceEntry>& portDevices) {
    std::vector<DetectedPort> ports;
    // sortedPortList would turn an empty list into "COM3", and that port would then pass for one
    // really found.
    if (registryNames.empty()) return ports;
    for (const std::string& name : sortedPortList(registryNames)) {
        DetectedPort port;
        port.name = name;
        auto device = std::find_if(portDevices.begin(), portDevices.end(),
                                   [&](const DeviceEntry& d) { return sameName(trimSpace(d.portName), name); });
        if (device != portDevices.end()) {
            port.device = trimSpace(device->description);
            port.bus = busOf(device->instanceId);
            if (port.bus == PortBus::Usb) port.usb = usbIdIn(device->instanceId);
        }
        ports.push_back(port);
    }
    return ports;
}

const SerialBridge* serialBridge(const UsbId& id) {
    for (const SerialBridge& b : kSerialBridges)
        if (b.id == id) return &b;
    return nullptr;
}

std::string portItemText(const DetectedPort& port) {
    std::string text = port.name;
    std::string tail;
    if (port.bus == PortBus::Bluetooth) tail = "Bluetooth";
    if (port.usb) tail = hex4(port.usb->vid) + ":" + hex4(port.usb->pid);
    if (port.device.empty() && tail.empty()) return text;
    text += kDash;
    if (!port.device.empty()) text += port.device;
    // Gives "COM5 — USB Serial (1A86:7523)", or "COM5 — (1A86:7523)" when the device has no
    // description.
    if (!tail.empty()) text += (port.device.empty() ? "(" : " (") + tail + ")";
    return text;
}

std::string portFromBoxText(const std::string& text) {
    // Cuts at the first dash with its blanks, as portItemText writes it; a plain name typed by
    // hand has none and is only trimmed.
    size_t dash = text.find(kDash);
    return trimSpace(dash == std::string::npos ? text : text.substr(0, dash));
}

DetectOutcome detectOutcome(const std::string& boxText, const std::string& programText,
                            const std::vector<DetectedPort>& ports, const std::vector<UsbId>& usbDevices) {
    DetectOutcome out;
    for (const DetectedPort& p : ports) out.items.push_back(portItemText(p));
    if (out.items.empty()) out.items = sortedPortList({});  // "COM3", as without a detection

    const std::string name = portFromBoxText(boxText);
    const bool present = std::any_of(ports.begin(), ports.end(), [&](const DetectedPort& p) { return sameName(p.name, name); });
    // A text other than the one the program last put there was typed or chosen by the operator.
    const bool operatorsChoice = boxText != programText;

    std::vector<const DetectedPort*> usb;
    for (const DetectedPort& p : ports)
        if (p.bus == PortBus::Usb) usb.push_back(&p);
    const bool noBusKnown =
        std::all_of(ports.begin(), ports.end(), [](const DetectedPort& p) { return p.bus == PortBus::Unknown; });
    // A single USB port wins, whatever other ports there are. With two or more none is picked, as
    // nothing tells them apart. A lone port is also taken when its bus is unknown, but not when it
    // is known to be Bluetooth or another bus.
    const DetectedPort* pick = usb.size() == 1 ? usb[0] : noBusKnown && ports.size() == 1 ? &ports[0] : nullptr;

    // The operator's text gives way only if its port is absent: with COM5 as the one USB port, a
    // typed COM7 stays while COM7 exists and becomes COM5 when it does not. Without a pick, a text
    // that names a port stays even if that port is gone.
    out.portText = boxText;
    if (pick && !(present && operatorsChoice))
        out.portText = pick->name;
    else if (name.empty())
        out.portText = portFromBoxText(out.items.front());

    std::vector<std::string> chips;
    for (const UsbId& id : usbDevices) {
        const SerialBridge* bridge = serialBridge(id);
        if (!bridge) continue;
        bool hasPort = std::any_of(ports.begin(), ports.end(), [&](const DetectedPort& p) { return p.usb == id; });
        // A port with the same ID shows that the driver is at work. chips holds the names already
        // reported, so two CH340 adapters without a port give one hint.
        if (hasPort || std::find(chips.begin(), chips.end(), bridge->named) != chips.end()) continue;
        chips.push_back(bridge->named);
        out.hints.push_back(std::string(bridge->named) + " USB serial adapter is plugged in but has no driver installed");
    }
    return out;
}
