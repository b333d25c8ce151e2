// Where the command-line tool keeps what it installs and builds. Not in its
// shared default folders, which any Arduino IDE on the PC uses and updates
// too, but in this program's own: the data folder (board cores and their
// compilers) and the user folder (libraries) in the user's local application
// data, kept short because the ESP compilers fail on Windows once their
// include paths pass 260 characters; the downloads folder (archives only,
// so its length does not matter) is the kit inside the workspace, which
// travels with the program folder.
//
// The compilers cannot take every path either: the ESP32 core's toolchain
// panics on accented letters ("Failed to get path name"), the ESP8266 core
// fails on letters outside the ANSI code page, the newer Xtensa toolchains
// fail on blanks, and cmd.exe-run recipes trip over & ( ) % ^ !. When the
// local application data, the workspace or the temporary folder holds such
// a thing, everything the compile reads or writes (the data and user
// folders, the build and its cache, TEMP and TMP, and a copy of the sketch)
// goes below one short ASCII root instead (chooseToolRoot).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "platform/process.h"

struct ToolFolders {
    std::string data;       // ARDUINO_DIRECTORIES_DATA
    std::string user;       // ARDUINO_DIRECTORIES_USER
    std::string downloads;  // ARDUINO_DIRECTORIES_DOWNLOADS: the kit
    // Below the ASCII root only (all empty otherwise, and the tool's own
    // defaults hold):
    std::string buildCache;  // ARDUINO_BUILD_CACHE_PATH
    std::string buildPath;   // compile --build-path, upload --input-dir
    std::string temp;        // TEMP and TMP
    std::string sketchCopy;  // the sketch folder the compile reads
    std::string rootReason;  // the log line saying why the root is used
    std::string privateRoot;  // a root in a shared folder, made this user's before use
    // The proxy the tool is to use (ARDUINO_NETWORK_PROXY), "" for none.
    std::string networkProxy;
};

// The folder of this program's own in the local application data.
inline constexpr const char* kProgramDataFolder = "Tallybox";
// The kit folder inside the workspace.
inline constexpr const char* kKitFolder = "kit";

// True for a path holding a byte outside printable ASCII, a blank, or one
// of & ( ) % ^ !.
bool pathNeedsAsciiRoot(std::string_view path);

// What the system tells about this PC's folders.
struct ToolRootFacts {
    std::string localAppData;       // %LOCALAPPDATA%
    std::string localAppDataShort;  // its 8.3 form, "" when the system gives none
    std::string programData;        // %ProgramData%, "" when unknown
    std::string temp;               // the temporary folder the tool would get
    std::string workDir;            // the workspace
};

struct ToolRoot {
    std::string dir;      // the folder the tool's folders are in
    bool ascii = false;   // the ASCII root: build, temp and sketch go there too
    bool shared = false;  // in a folder all users share: made private to this user
    std::string reason;   // empty when nothing needed it
};

// localAppData\Tallybox when neither it, the workspace nor the temporary
// folder needs an ASCII root. Otherwise the first that is ASCII of
// localAppData\Tallybox (when only the workspace or TEMP needs it), the
// 8.3 form's \Tallybox, and programData\Tallybox\<userRootId>; when none
// is, localAppData\Tallybox as before, the reason saying so.
ToolRoot chooseToolRoot(const ToolRootFacts& facts);

// Eight hex digits that tell this user's folders apart from another's in a
// shared folder: taken from the user's local application data path.
std::string userRootId(const std::string& localAppData);

// The folders below root for the workspace at workDir.
ToolFolders toolFoldersAt(const ToolRoot& root, const std::string& workDir);

// localAppData\Tallybox\data and \user, and workDir\kit: the folders with an
// ASCII profile.
ToolFolders toolFolders(const std::string& localAppData, const std::string& workDir);

// Before the tool runs: makes a root in a shared folder private to this user
// and, below the ASCII root, writes a fresh copy of the sketch folder.
Error prepareToolFolders(const ToolFolders& folders, const std::string& sketchDir);

// The variables that point the tool at the folders (and at its proxy).
std::vector<EnvVar> toolEnvironment(const ToolFolders& folders);
