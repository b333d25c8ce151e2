// Pin labels as operators type them (D5, GPIO12, 12, Disabled) and the GPIO
// numbers behind them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/scan_decimal.h"
#include "engine/firmware/boards.h"

// The words that mean "no pin", after the label is normalised (trimmed,
// upper case, inner blanks removed). The firmware's pin assignment takes the
// same words.
inline constexpr std::array<std::string_view, 7> kNoPinWords = {"DISABLED", "DISABLE", "NONE", "OFF",
                                                               "N/A",      "NA",      "-"};

// The GPIO number of a pin label; -1 means no pin (an empty label or one of
// kNoPinWords). D0..D8 map through the NodeMCU table on boards that carry
// those labels; elsewhere a D number is the GPIO number. The number is not
// checked against the board here (see pin_rules.h).
Result<int64_t> pinToGPIO(const std::string& pin, Board board);

// How messages name a pin: "D5 (GPIO14)", or "GPIO14" when that is what was
// typed, or "Disabled".
std::string pinText(const std::string& label, int64_t gpio);
