// Pin labels (D5, GPIO12, 12, Disabled) to GPIO numbers, and the firmware's
// configuration header written from a job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "launcher/job_files.h"

// Reads a signed decimal number the way the pin labels are read: leading
// white space skipped (a line feed there fails with "unexpected newline"),
// an optional sign, then digits up to the first non-digit; the rest of the
// text is ignored. Fails with "EOF", "expected integer" or a range error.
Result<int64_t> scanDecimal(std::string_view text);

// The GPIO number of a pin label; -1 means no pin. D0..D8 map through the
// NodeMCU table on "esp8266" only.
Result<int64_t> pinToGPIO(const std::string& pin, const std::string& board);

// The header's text for the job, or the first pin error. Labels that cannot
// be read fail first ("invalid relay pin: EOF"); then, in LAN builds, W5500
// pins off the bus the board fixes or sharing a line ("invalid LAN CS pin:
// D5 (GPIO14) is the W5500 bus's SCK"); then unit pins on a bus line
// ("invalid relay pin: D5 (GPIO14) is the W5500 bus's SCK") or a setup
// button without pull-up ("invalid setup pin: D8 (GPIO15) has no pull-up
// for the setup button"). Nothing is written.
Result<std::string> renderFirmwareConfig(const FlashConfig& cfg);

// Path of config_generated.h under the job's work directory.
std::string firmwareConfigPath(const FlashConfig& cfg);

// Writes config_generated.h for the job. All labels are mapped before
// anything is written; the sketch folder must already exist.
Error writeFirmwareConfig(const FlashConfig& cfg);
