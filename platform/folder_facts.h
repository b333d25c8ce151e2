// What the system says about a folder the program might keep its workspace
// in. One implementation per OS (folder_facts_win.cpp,
// folder_facts_posix.cpp); the decision is launcher/workspace_place.h's.
#pragma once

#include <string>
#include <vector>

struct WriteProbe {
    bool writable = false;
    bool accessDenied = false;  // refused as such (not a full disk, a missing drive)
    std::string error;          // why not, as the system said it
};

// Makes dir with its parents when missing, then creates, writes and
// deletes a file in it; whether that worked. Does not wait for a held
// file: a folder that refuses is refused at once.
WriteProbe probeWritable(const std::string& dir);

// The user's temporary folder (%TEMP%) in its long form, whose contents
// Windows and cleanup tools may delete; "" elsewhere, where programs are not
// started from there.
std::string temporaryFolder();

// Whether path lies on a mapped network drive (a share's own "\\server"
// form is told by its text).
bool onNetworkDrive(const std::string& path);

// The user's Desktop and Documents folders as the system names them (they
// may be redirected into OneDrive), which Windows' Controlled Folder Access
// guards; none elsewhere.
std::vector<std::string> guardedUserFolders();

// The folders the OneDrive variables name (OneDrive, OneDriveCommercial,
// OneDriveConsumer), where they are set.
std::vector<std::string> oneDriveFolders();
