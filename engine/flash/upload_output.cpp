#include "engine/flash/upload_output.h"

#include <array>

#include "common/text.h"
#include "engine/flash/flash_steps.h"
#include "engine/toolchain/runner.h"

namespace {

// The text after a label, trimmed: "MAC:        24:6f:..." -> "24:6f:...".
std::optional<std::string> after(std::string_view line, std::string_view label) {
    if (!line.starts_with(label)) return std::nullopt;
    return trimSpace(line.substr(label.size()));
}

// From esptool's fatal line on, each of these marks a fault; the first
// that a line holds counts. The port errors are Python's on Windows
// (esptool 4 and 5 put them on the line after their own "Could not open
// COM5, the port is busy or doesn't exist."), the last one Linux's.
struct FaultText {
    std::string_view text;
    UploadFault fault;
};
constexpr std::array<FaultText, 9> kFaultTexts = {{
    {"PermissionError(13", UploadFault::PortBusy},
    {"FileNotFoundError(2", UploadFault::PortMissing},
    {"No such file or directory", UploadFault::PortMissing},
    {"Failed to connect to ", UploadFault::NoAnswer},
    {"Wrong boot mode detected", UploadFault::NoAnswer},
    {"This chip is ", UploadFault::WrongChip},
    {"The chip stopped responding", UploadFault::TransferBroke},
    {"Timed out waiting for packet header", UploadFault::TransferBroke},
    {"Serial data stream stopped", UploadFault::TransferBroke},
}};

// "This chip is ESP32 not ESP8266." (esptool 3), "This chip is ESP8266,
// not ESP32." (4 and 5): the family that answered.
std::string chipNamed(std::string_view line) {
    size_t at = line.find("This chip is ");
    if (at == std::string_view::npos) return "";
    std::string_view rest = line.substr(at + 13);
    size_t end = rest.find_first_of(" ,.");
    return std::string(rest.substr(0, end));
}

bool isFatalLine(std::string_view line) {
    for (const std::string& marker : kUploadFailureMarkers)
        if (line.find(marker) != std::string_view::npos) return true;
    return false;
}

}  // namespace

void UploadOutput::takeLine(std::string_view raw) {
    const std::string clean = trimSpace(withoutEscapes(raw));
    const std::string_view line = clean;

    if (auto chip = after(line, "Chip is "))  // esptool 3 and 4
        chip_.chip = *chip;
    else if (auto type = after(line, "Chip type:"))  // esptool 5
        chip_.chip = *type;
    else if (auto mac = after(line, "MAC:"))
        chip_.mac = *mac;
    else if (auto size = after(line, "Auto-detected Flash size:"))
        chip_.flashSize = *size;

    if (fatalLine_.empty() && isFatalLine(line)) fatalLine_ = clean;
    // Only what esptool says of its fault counts: a traceback before the
    // fatal line names Python's internals, not the cause.
    if (fatalLine_.empty() || (fault_ != UploadFault::None && fault_ != UploadFault::Other)) return;
    fault_ = UploadFault::Other;
    for (const FaultText& f : kFaultTexts) {
        if (line.find(f.text) == std::string_view::npos) continue;
        fault_ = f.fault;
        if (f.fault == UploadFault::WrongChip) chipFound_ = chipNamed(line);
        return;
    }
}

std::optional<uint64_t> flashSizeBytes(std::string_view text) {
    uint64_t n = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
        if (n > (1u << 20)) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    std::string_view unit = text.substr(i);
    if (unit == "KB") return n << 10;
    if (unit == "MB") return n << 20;
    return std::nullopt;
}

std::string flashSizeText(uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + "MB";
    return std::to_string(bytes >> 10) + "KB";
}
