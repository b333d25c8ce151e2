// The command-line tool's data and user folders for a test: the local
// application data folder (LOCALAPPDATA on Windows, XDG_DATA_HOME elsewhere)
// points into a test folder while the object lives, so that the worker and
// the tool it starts use this program's folders under it, with cores and
// libraries installed in them in the layout the real tool installs them in.
#pragma once

#include <string>

#include "engine/toolchain/tool_folders.h"
#include "support/saved_env.h"

// The local application data folder of the PC the next worker runs on
// (LOCALAPPDATA on Windows, XDG_DATA_HOME elsewhere): dir, made.
void useLocalAppData(const std::string& dir);

class ToolFoldersSetup {
public:
    // dir/Tallybox/data and dir/Tallybox/user, both made.
    explicit ToolFoldersSetup(const std::string& dir);
    ToolFoldersSetup(const ToolFoldersSetup&) = delete;
    ToolFoldersSetup& operator=(const ToolFoldersSetup&) = delete;

    // packages/<vendor>/hardware/<arch>/<version>/platform.txt; another
    // installed version goes, as the tool replaces it.
    void installCore(const std::string& core, const std::string& version) const;
    // libraries/<name>/library.properties with the name and version.
    void installLibrary(const std::string& name, const std::string& version) const;

    // The data and user folders (no downloads folder: that one is the
    // workspace's kit).
    ToolFolders toolFolders() const {
        ToolFolders f;
        f.data = data;
        f.user = user;
        return f;
    }

    const std::string data, user;

private:
    SavedEnv savedLocal_{"LOCALAPPDATA"}, savedXdg_{"XDG_DATA_HOME"};
};
