// Kit files that OneDrive (or another cloud provider) keeps online only.
// Desktop and Documents are often OneDrive folders, and with Files
// On-Demand a file not opened for a while keeps only its name on the PC;
// offline, which is when the kit is needed, it cannot be read ("The cloud
// file provider is not running").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"

// The file attributes that say the content is elsewhere (Windows' values).
inline constexpr uint32_t kAttributeOffline = 0x1000;
inline constexpr uint32_t kAttributeRecallOnOpen = 0x40000;
inline constexpr uint32_t kAttributeRecallOnDataAccess = 0x400000;

extern const char* const kOnlineOnlyKitMessage;

// Whether a file of these attributes has its content elsewhere.
bool isOnlineOnly(uint32_t attributes);

// The paths below dir (files and folders) that are online only; none when
// dir is missing or cannot be listed.
std::vector<std::string> onlineOnlyFiles(const std::string& dir);

// The OneDrive folder that path lies in: one of roots (the folders the
// OneDrive variables name) that holds it, else the path up to an element
// named "OneDrive" or "OneDrive - <organisation>"; "" when none.
std::string oneDriveFolderOf(const std::string& path, const std::vector<std::string>& roots);
