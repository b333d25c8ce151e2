#include "gui/station.h"

#include "common/text.h"

namespace {

const char* const kDot = " \u00B7 ";  // between the parts of one line

}  // namespace

Verdict verdictOf(const std::string& finalStatusLine) {
    if (finalStatusLine == "Flash complete") return Verdict::Passed;
    if (finalStatusLine == "Flash cancelled") return Verdict::Cancelled;
    // Another job was running: this one never touched a unit.
    if (finalStatusLine.empty() || finalStatusLine == "Flash not started") return Verdict::None;
    return Verdict::Failed;  // "Flash failed", "Start failed"
}

std::string verdictText(Verdict v) {
    switch (v) {
    case Verdict::Passed: return "PASSED";
    case Verdict::Failed: return "FAILED";
    case Verdict::Cancelled: return "CANCELLED";
    case Verdict::None: break;
    }
    return "";
}

std::string deviceKeyIn(const std::string& message) {
    const std::string head = "Device Key: ";
    size_t at = message.rfind(head);
    if (at == std::string::npos) return "";
    return trimSpace(message.substr(at + head.size()));
}

std::string unitLine(const std::string& port, const std::string& deviceKey) {
    if (deviceKey.empty()) return port;
    return port + kDot + "Device Key: " + deviceKey;
}

void countVerdict(BatchCount& count, Verdict v) {
    if (v == Verdict::Passed) ++count.passed;
    if (v == Verdict::Failed) ++count.failed;
}

std::string batchCountText(const BatchCount& count) {
    return "Passed " + std::to_string(count.passed) + kDot + "Failed " + std::to_string(count.failed);
}

void PortWatch::start() {
    seen_ = false;
    present_.clear();
    waiting_.clear();
}

void PortWatch::look(const std::vector<DetectedPort>& now) {
    std::set<std::string> present;
    for (const DetectedPort& p : now) {
        if (p.bus == PortBus::Bluetooth) continue;
        const std::string name = upperAscii(p.name);
        present.insert(name);
        if (seen_ && !present_.count(name)) waiting_.push_back(p.name);
    }
    // A unit unplugged before its turn came is no unit any more.
    std::erase_if(waiting_, [&](const std::string& name) { return !present.count(upperAscii(name)); });
    present_ = present;
    seen_ = true;
}

std::optional<std::string> PortWatch::next() {
    if (waiting_.empty()) return std::nullopt;
    std::string port = waiting_.front();
    waiting_.erase(waiting_.begin());
    return port;
}

ButtonStates buttonStates(Phase phase, bool cancelAsked) {
    ButtonStates b;
    switch (phase) {
    case Phase::Idle:
        break;
    case Phase::Starting:
        b.flash = false;
        break;
    case Phase::Running:
        b.flash = false;
        b.cancel = !cancelAsked;
        break;
    case Phase::Waiting:
        b.cancel = true;
        b.cancelText = "Stop";
        break;
    }
    return b;
}

bool closeNeedsAsking(Phase phase) { return phase == Phase::Starting || phase == Phase::Running; }

std::string closeQuestion(const std::string& port) {
    std::string on = port.empty() ? "" : " on " + port;
    return "A flash is running" + on + ". Close the window anyway?\r\n\r\n"
           "The flash goes on by itself; open the program again to see how it ends.";
}
