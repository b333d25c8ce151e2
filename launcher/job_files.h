// The three files through which the front end and the flash worker meet:
// the job file (FlashConfig), the status file (WorkerStatus) and the job log.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

inline constexpr const char* kJobFileName = "worker_config.json";
inline constexpr const char* kStatusFileName = "worker_status.json";
inline constexpr const char* kLogFileName = "gui_flash_output.txt";

// The job record: seventeen texts, in the order of the job file.
struct FlashConfig {
    std::string Port;
    std::string Board;
    std::string LAN;
    std::string RelayPin;
    std::string CoinPin;
    std::string SetupPin;
    std::string InsertLedPin;
    std::string PowerLedPin;
    std::string BillPin;
    std::string LanCSPin;
    std::string LanSCKPin;
    std::string LanMISOPin;
    std::string LanMOSIPin;
    std::string LanRSTPin;
    std::string WorkDir;
    std::string LogPath;
    std::string StatusPath;
};

// JSON key and member of each job field, in file order.
struct FlashConfigField {
    const char* key;
    std::string FlashConfig::*member;
};
extern const std::array<FlashConfigField, 17> kFlashConfigFields;

// The status record. The empty record (all empty, code 0) is what a missing
// or unreadable status file reads as.
struct WorkerStatus {
    std::string State;
    std::string Message;
    int64_t ExitCode = 0;
};

std::string encodeFlashConfig(const FlashConfig& cfg);
// Decodes a job file's text. Not well-formed JSON, a top-level value other
// than an object or null, or a member of the table holding anything but a
// string or null is an error; missing keys stay empty, unknown keys are
// ignored.
Result<FlashConfig> decodeFlashConfig(std::string_view text);

std::string encodeWorkerStatus(const WorkerStatus& status);
// Never fails: malformed text gives the empty record, and a member of the
// wrong type leaves its field as it was.
WorkerStatus decodeWorkerStatus(std::string_view text);

// Replaces the status file's content; every failure is ignored.
void writeStatus(const std::string& path, const std::string& state, const std::string& msg, int64_t code);
// The status file's record, or the empty record when it cannot be read.
WorkerStatus readStatus(const std::string& path);

// Writes the whole job file (0644).
Error writeJobFile(const std::string& path, const FlashConfig& cfg);

// The 98 bytes every job log starts with.
inline constexpr std::string_view kLogHeader =
    "Korva Tally Box Flash Tool v3.7.11 LAN\r\n"
    "Compact worker mode started. GUI should stay responsive.\r\n";
// Starts a fresh job log with the header (create or truncate, 0644).
Error writeLogHeader(const std::string& path);
