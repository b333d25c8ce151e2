// The tool steps of a flash, in the order they run: index update, board
// core, Ethernet library (W5500 builds), compile, upload.
#pragma once

#include <string>
#include <vector>

#include "engine/job/job.h"
#include "engine/toolchain/tool_step.h"

// esptool's fatal-error lines: "A fatal esptool.py error occurred: ..."
// (esptool 3) and "A fatal error occurred: ..." (esptool 4 and 5). The
// ESP8266 core's upload script catches that error and still exits with 0, so
// the upload step fails on these lines.
extern const std::vector<std::string> kUploadFailureMarkers;

// What the tool prints when Windows refused it a file that a virus scanner
// held for a moment: "Access is denied" (the system's message),
// "moving extracted archive" and "unable to rename" (its own, when it puts
// an unpacked core or library in place). The install and compile steps run
// once more on these.
extern const std::vector<std::string> kHeldFileMarkers;

// The steps of the job; every step that takes it gets the board index list.
std::vector<ToolStep> toolSteps(const FlashJob& job, const std::string& boardIndexList);
