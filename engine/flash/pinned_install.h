// The pinned core and library replace whatever other version of them this
// PC has installed: the tool's pinned install does that by itself, and the
// log says so before it runs.
#pragma once

#include <string>

#include "engine/job/job.h"
#include "engine/toolchain/tool_step.h"

// For a core or library install step: "The ESP32 core installed on this PC
// is 3.0.7: the pinned 3.3.0 replaces it" when another version is installed;
// empty otherwise (the pinned one or nothing installed, or another step).
std::string pinnedReplacementNote(const FlashJob& job, const ToolStep& step);
