// The desktop form's board defaults as a job, for tests that need a
// realistic FlashConfig. Port and paths are left empty.
#pragma once

#include "launcher/job_files.h"

inline FlashConfig esp8266FormDefaults() {
    FlashConfig c;
    c.Board = "esp8266";
    c.LAN = "disabled";
    c.RelayPin = "D5";
    c.CoinPin = "D6";
    c.SetupPin = "Disabled";
    c.InsertLedPin = "D3";
    c.PowerLedPin = "D4";
    c.BillPin = "Disabled";
    c.LanCSPin = "D8";
    c.LanSCKPin = "D5";
    c.LanMISOPin = "D6";
    c.LanMOSIPin = "D7";
    c.LanRSTPin = "Disabled";
    return c;
}

inline FlashConfig esp32FormDefaults() {
    FlashConfig c;
    c.Board = "esp32";
    c.LAN = "disabled";
    c.RelayPin = "GPIO12";
    c.CoinPin = "GPIO13";
    c.SetupPin = "GPIO4";
    c.InsertLedPin = "GPIO5";
    c.PowerLedPin = "GPIO18";
    c.BillPin = "GPIO16";
    c.LanCSPin = "GPIO5";
    c.LanSCKPin = "GPIO18";
    c.LanMISOPin = "GPIO19";
    c.LanMOSIPin = "GPIO23";
    c.LanRSTPin = "Disabled";
    return c;
}
