// The three files through which the front end and the flash worker meet:
// the job file, the status file (WorkerStatus) and the job log. This is the
// one place that turns a job's text into a FlashJob and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/status_sink.h"
#include "engine/job/job.h"
#include "tally_version.h"

// The job file's record as the file holds it: seventeen texts, in file
// order (port, board, lan, the eleven pins of the pin table, work_dir,
// log_path, status_path).
struct FlashConfig {
    std::string Port;
    std::string Board;
    std::string LAN;
    PinLabels Pins;
    std::string WorkDir;
    std::string LogPath;
    std::string StatusPath;

    bool operator==(const FlashConfig&) const = default;
};

std::string encodeFlashConfig(const FlashConfig& cfg);
// Decodes a job file's text. Not well-formed JSON, a top-level value other
// than an object or null, or a member of the record holding anything but a
// string or null is an error; missing keys stay empty, unknown keys are
// ignored.
Result<FlashConfig> decodeFlashConfig(std::string_view text);

// The job a record describes, its workspace at the record's work_dir with
// the tool folders under localAppData and the record's log and status
// paths. A board or network text the program does not know is an error
// ("unknown board: 'ESP32'"), never a guess.
Result<FlashJob> jobFromConfig(const FlashConfig& cfg, const std::string& localAppData);
// The record of a job: the texts jobFromConfig reads back to the same job.
FlashConfig configFromJob(const FlashJob& job);

// The status record. The empty record (all empty, code 0) is what a missing
// or unreadable status file reads as.
struct WorkerStatus {
    std::string State;
    std::string Message;
    int64_t ExitCode = 0;
};

std::string encodeWorkerStatus(const WorkerStatus& status);
// Never fails: malformed text gives the empty record, and a member of the
// wrong type leaves its field as it was.
WorkerStatus decodeWorkerStatus(std::string_view text);

// Replaces the status file's content; while another program holds the file
// without sharing it, tries again for up to 2 s. Every failure is ignored.
void writeStatus(const std::string& path, const std::string& state, const std::string& msg, int64_t code);
// The status file's record, or the empty record when it cannot be read.
WorkerStatus readStatus(const std::string& path);
// A status sink that rewrites the status file at path as writeStatus does;
// after a write that gave up, progress writes try once until one gets
// through, while "done" and "failed" always get the 2 s.
StatusSink statusFileSink(const std::string& path);

// Writes the whole job file of the job to its workspace (0644).
Error writeJobFile(const FlashJob& job);

// The 98 bytes every job log starts with.
inline constexpr std::string_view kLogHeader =
    "Korva Tally Box Flash Tool v" TALLY_VERSION " LAN\r\n"
    "Compact worker mode started. GUI should stay responsive.\r\n";
// Starts a fresh job log with the header (create or truncate, 0644).
Error writeLogHeader(const std::string& path);
