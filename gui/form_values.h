// What the form's fields mean: the pin fields with their board defaults, the
// W5500 group, and the job record built from what the form holds.
#pragma once

#include <array>
#include <string>

#include "launcher/job_files.h"

// One pin field of the form: its registry name, the job field it fills and
// its default on each board.
struct PinField {
    const char* name;
    std::string FlashConfig::*member;
    const char* esp8266Default;
    const char* esp32Default;
};
// The eleven pin fields, from relay to lanrst: the order in which the form
// writes defaults and reads texts.
extern const std::array<PinField, 11> kPinFields;

// The eleven controls shown only for the W5500 module, in the order they are
// shown or hidden.
extern const std::array<const char*, 11> kW5500Group;

// The board box's index 1 is the ESP32 board; any other value the ESP8266.
bool isEsp32Index(int boardIndex);
// The network box's index 1 is the W5500 module; any other value WiFi only.
bool isW5500Index(int lanIndex);

// The default text of a pin field for the board box's index.
const char* pinDefault(const PinField& field, int boardIndex);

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
