/*
 * Works out the paths of a flash from the workspace directory by joining names, so that other code
 * takes them from one Workspace. workspaceAt fills in the standard paths, and withJobFiles then
 * replaces the two a job may name itself.
 */
#include "engine/job/workspace.h"

#include "common/path.h"

Workspace workspaceAt(const std::string& dir, const std::string& localAppData) {
    Workspace ws;
    ws.dir = dir;
    ws.jobFile = joinPath({dir, kJobFileName});
    ws.statusFile = joinPath({dir, kStatusFileName});
    ws.logFile = joinPath({dir, kLogFileName});
    // Set before configHeader, which is built from it, just as toolsDir comes before cli.
    ws.sketchDir = joinPath({dir, "firmware", kSketchName});
    ws.configHeader = joinPath({ws.sketchDir, "config_generated.h"});
    ws.toolsDir = joinPath({dir, "tools"});
    ws.cli = joinPath({ws.toolsDir, "arduino-cli.exe"});
    ws.cacheDir = joinPath({dir, "cache"});
    ws.toolFolders = toolFolders(localAppData, dir);
    ws.recordPath = joinPath({dir, kRecordFileName});
    ws.cancelPath = joinPath({dir, kCancelFileName});
    ws.lockPath = joinPath({dir, kLockFileName});
    return ws;
}

Workspace withJobFiles(Workspace ws, const std::string& statusFile, const std::string& logFile) {
    if (!statusFile.empty()) ws.statusFile = statusFile;
    if (!logFile.empty()) ws.logFile = logFile;
    return ws;
}
