// Detect with names: what the system's lists say of each port, which port
// the port box gets, and the hint for an adapter without its driver.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/detected_ports.h"
#include "gui/detected_port_kinds.h"

namespace {

// The vendor number comes first, then the product number, matching VID_ and PID_ in an instance
// id.
const UsbId kCp2102{0x10C4, 0xEA60};
const UsbId kFtdi{0x0403, 0x6001};
const UsbId kWchHub{0x1A86, 0x8091};  // a hub of the CH340's maker: no serial port


}  // namespace

// The bus and the USB id are read independently. The prefix alone settles the bus, so an id with
// three digits or a "G" in it still gives PortBus::Usb, only without numbers. Letter case does not
// matter, and both "&" and "+" may separate the two numbers. An empty id is Unknown, while a
// prefix that is neither USB nor Bluetooth is Other.
TEST(DetectedPorts, TheDeviceListsWordsForAPort) {
    struct Case {
        const char* instanceId;
        std::optional<UsbId> usb;
        PortBus bus;
    };
    const Case cases[] = {
        {"USB\\VID_1A86&PID_7523\\5&2A3F1B&0&2", kCh340, PortBus::Usb},
        {"usb\\vid_10c4&pid_ea60\\0001", kCp2102, PortBus::Usb},
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", kFtdi, PortBus::Usb},
        {"USB\\VID_303A&PID_1001&MI_00\\6&1B2C&0&0000", UsbId{0x303A, 0x1001}, PortBus::Usb},
        {"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\\7&2D&0&000000000000_00000000", std::nullopt,
         PortBus::Bluetooth},
        {"ACPI\\PNP0501\\1", std::nullopt, PortBus::Other},
        {"USB\\VID_1A8&PID_7523\\x", std::nullopt, PortBus::Usb},   // three digits
        {"USB\\VID_1A86&PID_75G3\\x", std::nullopt, PortBus::Usb},  // not hexadecimal
        {"", std::nullopt, PortBus::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(usbIdIn(c.instanceId), c.usb) << c.instanceId;
        EXPECT_EQ(busOf(c.instanceId), c.bus) << c.instanceId;
    }
}

// The first list decides which ports exist; the device list only describes them. COM9 is therefore
// left out, and COM10, which has no device entry, shows its bare name. Names match in any letter
// case ("com4" describes COM4), the doubled COM7 appears once, and the order is by number.
TEST(DetectedPorts, TheRegistrysPortsWithWhatTheDeviceListSaysOfThem) {
    const std::vector<DeviceEntry> devices = {
        {"USB\\VID_1A86&PID_7523\\5&2A3F", "USB-SERIAL CH340", "COM7"},
        {"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}\\7&2D", "Standard Serial over Bluetooth link", "com4"},
        {"ACPI\\PNP0501\\1", " Communications Port ", "COM1"},
        // A port whose driver does not run is in the device list only.
        {"USB\\VID_10C4&PID_EA60\\0001", "Silicon Labs CP210x USB to UART Bridge", "COM9"},
    };
    std::vector<DetectedPort> ports = serialPorts({"COM7", "COM10", "COM4", "COM1", "COM7"}, devices);
    std::vector<std::string> lines;
    for (const DetectedPort& p : ports) lines.push_back(portItemText(p));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "COM1 \u2014 Communications Port",
                         "COM4 \u2014 Standard Serial over Bluetooth link (Bluetooth)",
                         "COM7 \u2014 USB-SERIAL CH340 (1A86:7523)",
                         "COM10",
                     }));
    // There is no COM3 fallback at this level, unlike in sortedPortList; detectOutcome adds it.
    EXPECT_TRUE(serialPorts({}, devices).empty());
}

// The port is what stands before the dash, trimmed but with its letter case kept, so a typed
// "com7" is not rewritten.
TEST(DetectedPorts, ABoxTextNamesItsPort) {
    EXPECT_EQ(portFromBoxText("COM7 \u2014 USB-SERIAL CH340 (1A86:7523)"), "COM7");
    EXPECT_EQ(portFromBoxText("  com7 "), "com7");
    EXPECT_EQ(portFromBoxText("COM12"), "COM12");
    EXPECT_EQ(portFromBoxText(""), "");
}

// A box text equal to the program's last one is not the operator's choice. In the first case COM3
// is present, but only as a Bluetooth port, so the single adapter's COM7 replaces it; the typed
// COM4 in the third case stays. A typed port that is gone gives way only to a single candidate,
// since with two the choice would be a guess.
TEST(DetectedPorts, WhichPortTheBoxGets) {
    struct Case {
        const char* what;
        std::string box;
        std::string program;  // the text the program put there last
        std::vector<DetectedPort> ports;
        std::string want;
    };
    const DetectedPort ch340 = usbPort("COM7", "USB-SERIAL CH340", kCh340);
    const DetectedPort cp2102 = usbPort("COM8", "Silicon Labs CP210x USB to UART Bridge", kCp2102);
    // USB ports are the candidates. Only when no port's bus is known does a lone port count as
    // one: COM9 alone replaces COM5, but COM9 beside a built-in COM1 does not. An empty box is
    // always filled: by the adapter before COM1, by the first of two adapters, or by "COM3" when
    // there is no port.
    const Case cases[] = {
        {"the start text, only the laptop's Bluetooth and one adapter", "COM3", "COM3",
         {btPort("COM3"), btPort("COM4"), ch340}, "COM7"},
        {"the start text, its port gone, one adapter", "COM3", "COM3", {builtIn("COM1"), ch340}, "COM7"},
        {"a typed port that is present", "COM4", "COM3", {btPort("COM4"), ch340}, "COM4"},
        {"a typed port present, in another case", "com1", "COM3", {builtIn("COM1"), ch340}, "com1"},
        {"a list line the operator chose", "COM1 \u2014 Communications Port", "COM3", {builtIn("COM1"), ch340},
         "COM1 \u2014 Communications Port"},
        {"a typed port that is gone, one adapter", "COM5", "COM3", {builtIn("COM1"), ch340}, "COM7"},
        {"a typed port that is gone, two adapters", "COM5", "COM3", {ch340, cp2102}, "COM5"},
        {"a typed port that is gone, no adapter", "COM5", "COM3", {builtIn("COM1"), btPort("COM4")}, "COM5"},
        {"no bus known, one port", "COM3", "COM3", {bare("COM9")}, "COM9"},
        {"no bus known, a typed port gone, one port", "COM5", "COM3", {bare("COM9")}, "COM9"},
        {"no bus known, two ports", "COM5", "COM3", {bare("COM1"), bare("COM9")}, "COM5"},
        {"some buses known, one bare port and no adapter", "COM5", "COM3", {builtIn("COM1"), bare("COM9")}, "COM5"},
        {"an empty box, two adapters: the first", "", "COM3", {ch340, cp2102}, "COM7"},
        {"an empty box, one adapter", "", "COM3", {builtIn("COM1"), ch340}, "COM7"},
        {"an empty box, no port at all", "", "COM3", {}, "COM3"},
        {"no port at all", "COM5", "COM3", {}, "COM5"},
        {"the program's own earlier choice, still there", "COM7", "COM7", {ch340, cp2102}, "COM7"},
    };
    // No plugged-in USB ids are passed, because they matter for the hints and only the port text
    // is compared here.
    for (const Case& c : cases) EXPECT_EQ(detectOutcome(c.box, c.program, c.ports, {}).portText, c.want) << c.what;
}

// A hint needs a plugged-in id that is in the bridge table and belongs to none of the ports.
// kCh340 has COM7 and gives none, kCp2102 has no port and gives one, and kWchHub is not in the
// table. Equal lines are merged, so two FTDI cables give a single hint.
TEST(DetectedPorts, TheListAndTheHintsForAdaptersWithoutAPort) {
    const std::vector<DetectedPort> ports = {builtIn("COM1"), usbPort("COM7", "USB-SERIAL CH340", kCh340)};
    struct Case {
        const char* what;
        std::vector<UsbId> usb;
        std::vector<std::string> hints;
    };
    const Case cases[] = {
        {"the adapter with its port", {kCh340}, {}},
        {"a CP2102 without its driver", {kCh340, kCp2102},
         {"A CP210x USB serial adapter is plugged in but has no driver installed"}},
        {"two FTDI cables without their driver, one line", {kFtdi, kFtdi},
         {"An FTDI USB serial adapter is plugged in but has no driver installed"}},
        {"a hub of a bridge maker", {kWchHub}, {}},
        {"an Espressif board's own USB", {UsbId{0x303A, 0x1001}},
         {"An Espressif USB serial adapter is plugged in but has no driver installed"}},
    };
    for (const Case& c : cases) {
        DetectOutcome out = detectOutcome("COM7", "COM3", ports, c.usb);
        EXPECT_EQ(out.hints, c.hints) << c.what;
        // The list is the same in every case: an adapter without a port adds a hint, never an item
        // to choose.
        EXPECT_EQ(out.items, (std::vector<std::string>{"COM1 \u2014 Communications Port",
                                                       "COM7 \u2014 USB-SERIAL CH340 (1A86:7523)"}))
            << c.what;
    }

    // No port at all: the list falls back to COM3, and the adapter still
    // gets its line.
    DetectOutcome none = detectOutcome("COM3", "COM3", {}, {UsbId{0x1A86, 0x55D4}});
    EXPECT_EQ(none.items, std::vector<std::string>{"COM3"});
    EXPECT_EQ(none.hints, std::vector<std::string>{"A CH9102 USB serial adapter is plugged in but has no driver installed"});
}

// Comparing addresses finds duplicates: if two entries shared an id, the lookup would return the
// same entry for both, and the check would fail for the other.
TEST(DetectedPorts, EveryBridgeOnceInTheTable) {
    for (size_t i = 0; i < kSerialBridges.size(); ++i) {
        EXPECT_EQ(serialBridge(kSerialBridges[i].id), &kSerialBridges[i]);
        const std::string named = kSerialBridges[i].named;
        // The hint sentence opens with this text, as in "An FTDI USB serial adapter", so the
        // article has to be part of it.
        EXPECT_TRUE(named.rfind("A ", 0) == 0 || named.rfind("An ", 0) == 0) << named;
    }
    // The hub shares its vendor number 0x1A86 with the CH340, so a lookup by vendor alone would
    // wrongly find a bridge here.
    EXPECT_EQ(serialBridge(kWchHub), nullptr);
}
