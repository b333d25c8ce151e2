// What esptool prints during an upload, read line by line as the job log
// gets it: the chip that answered (its name, MAC and detected flash size)
// and, when the upload failed, esptool's fatal line and what kind of fault
// it reports. esptool 3 (the ESP8266 core's), 4 and 5 (the ESP32 cores')
// print these differently; terminal escape codes (esptool 5 with TERM set)
// are left out first. Plain functions over recorded text: the test tables
// are the real tool's transcripts in tests/fixtures/tool-output/connect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ChipInfo {
    std::string chip;       // as esptool names it: "ESP8266EX", "ESP32-D0WD-V3 (revision v3.1)"
    std::string mac;        // "5c:cf:7f:12:34:56"
    std::string flashSize;  // "4MB"; only esptool asked to detect it prints one (the ESP8266 core)
    bool operator==(const ChipInfo&) const = default;
};

enum class UploadFault {
    None,           // the output shows no fault
    PortBusy,       // another program holds the port
    PortMissing,    // there is no such port
    NoAnswer,       // the chip did not answer: not in download mode, or the cable
    WrongChip,      // a chip of another family answered
    TransferBroke,  // the chip stopped answering during the write
    Other,          // esptool's fatal line, of a kind not known here
};

class UploadOutput {
public:
    void takeLine(std::string_view line);

    const ChipInfo& chip() const { return chip_; }
    UploadFault fault() const { return fault_; }
    // esptool's fatal line without escape codes ("A fatal error occurred:
    // The chip stopped responding."); empty when none came.
    const std::string& fatalLine() const { return fatalLine_; }
    // For WrongChip: the family that answered, as esptool names it ("ESP32").
    const std::string& chipFound() const { return chipFound_; }

private:
    ChipInfo chip_;
    UploadFault fault_ = UploadFault::None;
    std::string fatalLine_;
    std::string chipFound_;
};

// A flash size as esptool prints it ("4MB", "512KB") in bytes; nothing for
// any other text.
std::optional<uint64_t> flashSizeBytes(std::string_view text);
// Bytes as esptool would print them: "4MB", "512KB".
std::string flashSizeText(uint64_t bytes);
