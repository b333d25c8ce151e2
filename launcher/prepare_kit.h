// "--prepare-kit esp8266|esp32|all": at the office, with internet, fills
// the workspace with everything a flash needs, so that the program folder,
// copied to a PC at the site, flashes there without internet: the tool in
// tools/, and in the kit the archives of the tool's built-in tools, of the
// chosen cores at their pinned versions (with their compilers and
// uploaders) and of the Ethernet library, beside copies of the index files
// that list them. It then proves the kit (kit_check.h) and only then says it
// is ready. Progress goes to the console the program was started from and to
// prepare_kit_log.txt in the workspace.
#pragma once

#include <string>
#include <vector>

#include "engine/firmware/boards.h"
#include "engine/toolchain/tool_step.h"

inline constexpr const char* kPrepareKitLogName = "prepare_kit_log.txt";

// Exit codes of a kit run.
enum PrepareKitExit : int {
    kKitReady = 0,
    kKitNotReady = 1,  // a download or copy failed: the kit is not complete
    kKitUsage = 2,     // the choice is not esp8266, esp32 or all
    kKitUnproved = 3,  // filled, but a flash from it alone failed its check
};

// The boards of the choice; none for an unknown one.
std::vector<Board> kitBoards(const std::string& choice);

// The tool steps that fill the kit for the boards.
std::vector<ToolStep> kitSteps(const std::vector<Board>& boards, const std::string& boardIndexList);

// "12.3 MB" (decimal megabytes, one decimal).
std::string sizeText(uint64_t bytes);

// The whole run, in the workspace beside the executable.
int prepareKitMode(const std::string& choice);
