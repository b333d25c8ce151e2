// The ports that detection makes of the registry's SERIALCOMM values
// (portNameFromValue, sortedPortList) and the port box's text after it
// (portTextAfterDetection). A value becomes either no port or its name
// trimmed and in upper case, beginning with "COM", which reads the same
// again; the list holds every port found once, in ascending order of
// comNumber, and "COM3" alone when none was found; the box keeps the
// operator's text, else shows the list's first port.
#include <algorithm>
#include <set>
#include <vector>

#include "common/text.h"
#include "fuzz_target.h"
#include "gui/com_ports.h"

// Input: the port box's text before detection up to a NUL, then the values'
// data, separated by NULs (a registry string ends at its first NUL).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    std::string before(in.field());
    std::vector<std::string> found;
    while (!in.rest().empty()) {
        std::string value(in.field());
        std::string port = portNameFromValue(value);
        std::string plain = upperAscii(trimSpace(value));
        if (port.empty()) {
            FUZZ_CHECK(plain.size() < 3 || plain.compare(0, 3, "COM") != 0);
            continue;
        }
        FUZZ_CHECK(port == plain);
        FUZZ_CHECK(port.compare(0, 3, "COM") == 0);
        FUZZ_CHECK(std::none_of(port.begin(), port.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
        FUZZ_CHECK(trimSpace(port) == port);
        FUZZ_CHECK(portNameFromValue(port) == port);
        found.push_back(port);
    }

    std::vector<std::string> list = sortedPortList(found);
    FUZZ_CHECK(!list.empty());
    if (found.empty()) {
        FUZZ_CHECK(list == std::vector<std::string>{"COM3"});
    } else {
        FUZZ_CHECK(std::set<std::string>(list.begin(), list.end()) == std::set<std::string>(found.begin(), found.end()));
        FUZZ_CHECK(std::set<std::string>(list.begin(), list.end()).size() == list.size());
        for (size_t i = 1; i < list.size(); ++i) FUZZ_CHECK(comNumber(list[i - 1]) <= comNumber(list[i]));
    }

    std::string text = portTextAfterDetection(before, list);
    FUZZ_CHECK(text == (before.empty() ? list.front() : before));
    return 0;
}
