// Where the command-line tool keeps what it installs. Not in its shared
// default folders, which any Arduino IDE on the PC uses and updates too, but
// in this program's own: the data folder (board cores and their compilers)
// and the user folder (libraries) in the user's local application data, kept
// short because the ESP compilers fail on Windows once their include paths
// pass 260 characters; the downloads folder (archives only, so its length
// does not matter) is the kit inside the workspace, which travels with the
// program folder.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

struct ToolFolders {
    std::string data;       // ARDUINO_DIRECTORIES_DATA
    std::string user;       // ARDUINO_DIRECTORIES_USER
    std::string downloads;  // ARDUINO_DIRECTORIES_DOWNLOADS: the kit
};

// The folder of this program's own in the local application data.
inline constexpr const char* kProgramDataFolder = "Tallybox";
// The kit folder inside the workspace.
inline constexpr const char* kKitFolder = "kit";

// localAppData\Tallybox\data and \user, and workDir\kit.
ToolFolders toolFolders(const std::string& localAppData, const std::string& workDir);

// The three variables that point the tool at the folders.
std::vector<EnvVar> toolEnvironment(const ToolFolders& folders);
