// The front end's process-wide paths. The worker uses none of them.
#pragma once

#include <string>

extern std::string extractDir;  // the workspace directory
extern std::string logPath;     // extractDir + gui_flash_output.txt
extern std::string statusPath;  // extractDir + worker_status.json

// Front-end start-up before any window: workspace paths and the two icons.
void prepareFrontEnd();
