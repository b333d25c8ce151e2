// The embedded tree as the source tree holds it: its folder, and its files
// below that folder in the order the unpacking writes them.
#pragma once

#include <string>
#include <vector>

#include "launcher/payload.h"
#include "support/source_path.h"
#include "tally_version.h"

// "payload/TallyboxFlasher3711LAN/": the tree's folder, relative to the
// source tree.
inline const std::string kShippedTree = std::string(kPayloadRoot) + "/";

// The source tree's copy of a file of the tree, by its path below the root.
inline std::string shippedFile(const std::string& rel) { return sourcePath(kShippedTree + rel); }

// The sketch and its generated header, by their paths below the root.
inline const std::string kSketchFile = "firmware/Korva_Tallybox_NodeMCU/Korva_Tallybox_NodeMCU.ino";
inline const std::string kSketchHeader = "firmware/Korva_Tallybox_NodeMCU/config_generated.h";

inline const std::vector<std::string> kPayloadWriteOrder = {
    "Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN.ps1",
    "README_TALLYBOX_FLASHER_v" TALLY_VERSION "_LAN.txt",
    "START_TALLYBOX_FLASHER_v" TALLY_VERSION "_LAN.bat",
    "assets/favicon.ico",
    "assets/korva-logo.png",
    "assets/korva.ico",
    kSketchFile,
    kSketchHeader,
};
