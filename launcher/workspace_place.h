// Where a flash's workspace goes. Beside the executable, as the operator
// expects, unless Windows would not keep it there: a folder that cannot be
// written (Program Files, a write-protected stick, Controlled Folder Access
// in Desktop and Documents), the temporary folder (a program started from
// inside a ZIP archive runs from there, and the folder is emptied later), a
// network share (slow, and shared by every PC that starts the program), or a
// folder so deep that the sketch's path would pass what the compilers take.
// Then it goes to a folder of this program's own in the user's local
// application data, and the log and the window say where and why.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_facts.h"

struct WorkspaceFacts {
    std::optional<std::string> exeDir;  // the executable's folder; none when the system cannot tell
    std::string temporaryFolder;        // the user's temporary folder; "" for none to avoid
    bool onNetworkDrive = false;        // exeDir is on a mapped network drive
    // The program's own folder that a moved workspace goes into (with the
    // workspace folder's name): %LOCALAPPDATA%\Tallybox, or a short ASCII
    // root where that path would not suit the tool.
    std::string fallbackRoot;
    // Asked only when nothing else has moved the workspace already: whether
    // the workspace beside the executable can be written (which makes it),
    // and the Desktop and Documents folders, when it cannot.
    std::function<WriteProbe(const std::string& dir)> probe;
    std::function<std::vector<std::string>()> guardedFolders;
};

struct WorkspacePlace {
    std::string dir;        // the workspace directory
    std::string besideExe;  // the one beside the executable ("" when its folder is unknown)
    std::string why;        // why dir is not besideExe; empty when it is
    // The kit stays in besideExe although the workspace moved: the folder is
    // only too deep for the compilers, and the kit's archives, which only
    // the tool opens, travel with the program.
    bool kitBesideExe = false;
};

// The deepest path below a workspace that a program without long-path
// support opens: the sketch, which the compile is given.
std::string deepestWorkspacePath(const std::string& workspaceDir);

WorkspacePlace chooseWorkspacePlace(const WorkspaceFacts& facts);

// "Workspace: <dir> (<why>)" for the log and the window; "" for a workspace
// beside the executable.
std::string workspaceNotice(const WorkspacePlace& place);
