// The workspace directory beside the executable, and the unpacking of the
// embedded payload into it.
#pragma once

#include <string>

#include "common/error.h"

inline constexpr const char* kWorkspaceFolderName = "Korva_Tallybox_Flasher_v3.7.11_LAN_FILES";

// The executable's folder joined with the workspace folder name (the
// temporary directory stands in when the executable's path is unknown).
// Creates nothing, never fails.
std::string defaultExtractDir();

// Unpacks the whole embedded tree into defaultExtractDir(). value holds the
// workspace directory whether or not err is set.
Result<std::string> ensurePayload();

// Writes assets/korva.ico and assets/favicon.ico into the workspace;
// failures are ignored.
void ensureStartupAssets();
