/*
 * Reads port names out of registry data, orders them by number and settles what the port box
 * shows. The name list is never empty, so a caller can take its first element.
 */
#include "gui/com_ports.h"

#include <algorithm>
#include <set>

#include "common/text.h"
#include "common/scan_decimal.h"
#include "gui/ui_constants.h"

// Puts names without a readable number behind the ports numbered below 9999.
static constexpr int64_t kNoNumber = 9999;
static const char* const kFallbackPort = "COM3";

int64_t comNumber(const std::string& p) {
    std::string rest = upperAscii(p);
    if (rest.starts_with("COM")) rest.erase(0, 3);
    // The same reading as the pin labels' numbers: "%d" semantics.
    Result<int64_t> n = scanDecimal(rest);
    return n.err ? kNoNumber : n.value;
}

std::string portNameFromValue(const std::string& data) {
    std::string name = upperAscii(trimSpace(data));
    if (name.size() < 3 || !name.starts_with("COM")) return "";
    return name;
}

std::vector<std::string> sortedPortList(const std::vector<std::string>& names) {
    // The set drops exact repeats only, so COM3 and COM03 both stay. It orders by text, COM10
    // before COM2, hence the sort by number that follows.
    std::set<std::string> unique(names.begin(), names.end());
    std::vector<std::string> list(unique.begin(), unique.end());
    // Names with the same number (COM3 and COM03) keep no particular order.
    std::sort(list.begin(), list.end(),
              [](const std::string& a, const std::string& b) { return comNumber(a) < comNumber(b); });
    if (list.empty()) list.push_back(kFallbackPort);
    return list;
}

std::string portTextAfterDetection(const std::string& before, const std::vector<std::string>& ports) {
    if (!before.empty()) return before;
    return ports.empty() ? kFallbackPort : ports.front();
}

RegistryStep registryStep(long result) {
    if (result == 0) return RegistryStep::Take;
    if (result == errorMoreData) return RegistryStep::Skip;
    return RegistryStep::Stop;
}
