// Port detection's decisions: which registry values are ports, their order,
// and what the port box keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/com_ports.h"

using Ports = std::vector<std::string>;

// 9999 stands for every name without a readable number, an overflowing one included, so such names
// sort behind ordinary ports. It is no upper limit: a number that fits in 64 bits comes back as it
// is, up to INT64_MAX.
TEST(ComNumber, ReadsTheNumberAfterCom) {
    struct Case {
        std::string name;
        int64_t number;
    };
    const Case cases[] = {
        {"COM3", 3},
        {"com10", 10},
        {"COM03", 3},
        {"COM 7", 7},             // leading blanks skipped
        {"COM+7", 7},
        {"COM-2", -2},
        {"COM5A", 5},             // what follows the digits is ignored
        {"12", 12},               // no "COM" to remove
        {"COM9223372036854775807", INT64_MAX},
        {"COM9223372036854775808", 9999},  // out of range
        {"COMX", 9999},
        {"COM", 9999},
        {"COM+", 9999},
        {"", 9999},
        {"COM\n5", 9999},         // a line end is not a blank
    };
    for (const Case& c : cases) EXPECT_EQ(comNumber(c.name), c.number) << "'" << c.name << "'";
}

// Only the start of the trimmed value decides. "XCOM1" is no port although it contains "COM",
// while "COM" and "comx" pass because no digit is required. Line ends are trimmed here, though
// comNumber does not skip them.
TEST(PortNameFromValue, KeepsTrimmedUpperCaseComNames) {
    struct Case {
        std::string data;
        std::string port;  // empty: skipped
    };
    const Case cases[] = {
        {"COM10", "COM10"}, {"com5 ", "COM5"}, {" \tCOM4\r\n", "COM4"}, {"comx", "COMX"},
        {"COM", "COM"},     {"CNCA0", ""},     {"CO", ""},              {"", ""},
        {"  ", ""},         {"XCOM1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(portNameFromValue(c.data), c.port) << "'" << c.data << "'";
}

// As text, "COM10" would come before "COM3"; by number the order is 3, 4, 10. "COMX" counts as
// 9999 and so follows "COM12".
TEST(SortedPortList, NumericOrderEachNameOnceCom3WhenEmpty) {
    struct Case {
        const char* name;
        Ports found;
        Ports listed;
    };
    const Case cases[] = {
        {"numeric, not text order", {"COM10", "COM3", "COM4"}, {"COM3", "COM4", "COM10"}},
        {"duplicates once", {"COM4", "COM4", "COM1"}, {"COM1", "COM4"}},
        {"no number last", {"COMX", "COM12", "COM2"}, {"COM2", "COM12", "COMX"}},
        {"nothing found", {}, {"COM3"}},
    };
    for (const Case& c : cases) EXPECT_EQ(sortedPortList(c.found), c.listed) << c.name;
}

TEST(SortedPortList, RegistryValuesOfAMixedMachine) {
    // The values of the window test's registry key, as the detection reads them.
    const std::vector<std::string> values = {"COM1", "COM10", "COM3", "COM4", "com5 ", "COM3", "CNCA0", "COMX"};
    Ports found;
    // An empty name marks a value that is no port and is dropped before sorting. Here that removes
    // "CNCA0", "com5 " becomes "COM5" and the second "COM3" merges with the first, so eight values
    // give six ports.
    for (const std::string& v : values) {
        std::string port = portNameFromValue(v);
        if (!port.empty()) found.push_back(port);
    }
    EXPECT_EQ(sortedPortList(found), (Ports{"COM1", "COM3", "COM4", "COM5", "COM10", "COMX"}));
}

// The operator's text stays even when the list does not hold it, as "MYPORT" shows. An empty list
// still gives "COM3", so the function does not depend on the fallback in sortedPortList.
TEST(PortTextAfterDetection, KeepsTheOperatorsTextElseTakesTheFirstPort) {
    EXPECT_EQ(portTextAfterDetection("COM3", {"COM7"}), "COM3");
    EXPECT_EQ(portTextAfterDetection("MYPORT", {"COM1", "COM7"}), "MYPORT");
    EXPECT_EQ(portTextAfterDetection("", {"COM7", "COM9"}), "COM7");
    EXPECT_EQ(portTextAfterDetection("", {}), "COM3");
}

// The numbers are Windows error codes. An overlong value (234) spoils only itself, so reading goes
// on with the next one. The other errors would come back for each further value, and skipping them
// could keep the loop from ending.
TEST(RegistryStep, StopsAtTheEndOrAtAnErrorTheNextValueWouldRepeat) {
    struct Case {
        const char* name;
        long result;
        RegistryStep step;
    };
    const Case cases[] = {
        {"value read", 0, RegistryStep::Take},
        {"name or data too long", 234, RegistryStep::Skip},
        {"no more values", 259, RegistryStep::Stop},
        {"key deleted while read", 1018, RegistryStep::Stop},
        {"access denied", 5, RegistryStep::Stop},
        {"invalid handle", 6, RegistryStep::Stop},
        {"not enough memory", 8, RegistryStep::Stop},
    };
    for (const Case& c : cases) EXPECT_EQ(registryStep(c.result), c.step) << c.name;
}
