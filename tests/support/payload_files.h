// The files of the embedded tree below its root, in the order the unpacking
// writes them.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> kPayloadWriteOrder = {
    "Korva_Tallybox_Flasher_v3.7.11_LAN.ps1",
    "README_TALLYBOX_FLASHER_v3.7.11_LAN.txt",
    "START_TALLYBOX_FLASHER_v3.7.11_LAN.bat",
    "assets/favicon.ico",
    "assets/korva-logo.png",
    "assets/korva.ico",
    "firmware/Korva_Tallybox_NodeMCU/Korva_Tallybox_NodeMCU.ino",
    "firmware/Korva_Tallybox_NodeMCU/config_generated.h",
};
