// Every path of a flash, worked out once from the workspace directory: the
// three files the front end and the worker share, the sketch, the tool, the
// image cache, and the folders the command-line tool keeps its cores,
// libraries and downloads in.
#pragma once

#include <string>

#include "engine/toolchain/tool_folders.h"
#include "tally_version.h"

inline constexpr const char* kWorkspaceFolderName = "Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN_FILES";
inline constexpr const char* kJobFileName = "worker_config.json";
inline constexpr const char* kStatusFileName = "worker_status.json";
inline constexpr const char* kLogFileName = "gui_flash_output.txt";
inline constexpr const char* kSketchName = "Korva_Tallybox_NodeMCU";
inline constexpr const char* kRecordFileName = "flash_record.csv";
inline constexpr const char* kCancelFileName = "worker_cancel.txt";
inline constexpr const char* kLockFileName = "worker.lock";

struct Workspace {
    std::string dir;           // the workspace directory
    std::string jobFile;       // dir/worker_config.json
    std::string statusFile;    // the status file (dir/worker_status.json unless the job names another)
    std::string logFile;       // the job log (dir/gui_flash_output.txt unless the job names another)
    std::string sketchDir;     // dir/firmware/Korva_Tallybox_NodeMCU
    std::string configHeader;  // sketchDir/config_generated.h
    std::string toolsDir;      // dir/tools
    std::string cli;           // toolsDir/arduino-cli.exe
    std::string cacheDir;      // dir/cache: the firmware images kept
    ToolFolders toolFolders;   // the tool's data, user and downloads (the kit) folders
    std::string recordPath;    // dir/flash_record.csv: one line per unit flashed
    std::string cancelPath;    // dir/worker_cancel.txt: the window asks the running worker to stop
    std::string lockPath;      // dir/worker.lock: held by the one worker running
};

// The workspace at dir, its tool folders under localAppData (see
// tool_folders.h), with the standard status file and job log.
Workspace workspaceAt(const std::string& dir, const std::string& localAppData);

// The same workspace with the status file and job log a job names; an empty
// path keeps the standard one.
Workspace withJobFiles(Workspace ws, const std::string& statusFile, const std::string& logFile);
