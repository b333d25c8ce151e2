// What the form's fields mean: the pin fields with their board defaults, the
// W5500 group, and the job record built from what the form holds.
#pragma once

#include <array>
#include <string>

#include "launcher/job_files.h"

// One pin field of the form: its registry name and the job field it fills.
// Its defaults are the board table's (engine/board_facts.h).
struct PinField {
    const char* name;
    std::string FlashConfig::*member;
};
// The eleven pin fields, from relay to lanrst: the order in which the form
// writes defaults and reads texts, the board table's field order.
extern const std::array<PinField, 11> kPinFields;

// The eleven controls shown only for the W5500 module, in the order they are
// shown or hidden.
extern const std::array<const char*, 11> kW5500Group;

// The board box's index 1 is the ESP32 board; any other value the ESP8266.
bool isEsp32Index(int boardIndex);
// The network box's index 1 is the W5500 module; any other value WiFi only.
bool isW5500Index(int lanIndex);

// The default text of the pin field at index for the board and network
// boxes' indexes.
const char* pinDefault(size_t field, int boardIndex, int lanIndex);

// The texts of the eleven pin fields, in kPinFields order.
using PinTexts = std::array<std::string, 11>;

// A board change: every field gets the chosen board's default for the
// network mode chosen.
PinTexts pinsForBoard(int boardIndex, int lanIndex);

// A network change to lanIndex. Choosing the W5500 moves each unit pin that
// still holds its WiFi default and sits on a W5500 bus line (as the W5500
// fields now say) to its LAN default; choosing WiFi moves back only a field
// that still holds its LAN default. A text the operator typed stays.
PinTexts pinsForNetwork(int boardIndex, int lanIndex, const PinTexts& current);

// The form as gatherConfig reads it: the two selections (-1 for none), the
// port text and the pin texts in kPinFields order.
struct FormReading {
    int boardIndex = -1;
    int lanIndex = -1;
    std::string port;
    std::array<std::string, 11> pins;
};

// The job record for what the form holds. Nothing is checked here.
FlashConfig configFromForm(const FormReading& form, const std::string& workDir, const std::string& logPath,
                           const std::string& statusPath);

// A port text that is empty or holds only white space: Flash refuses it.
bool isBlankPort(const std::string& port);
