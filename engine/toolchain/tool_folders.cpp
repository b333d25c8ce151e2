/*
 * Decides where the Arduino tool keeps its data and builds, so that the compilers get paths they
 * can take. chooseToolRoot() picks a root folder, toolFoldersAt() lays the working folders out
 * below it, prepareToolFolders() creates the private root and a fresh sketch copy, and
 * toolEnvironment() passes the paths to the tool as variables. An optional path left empty means
 * that folder is not redirected, and the last two functions skip it.
 */
#include "engine/toolchain/tool_folders.h"


#include "common/path.h"
#include "engine/job/workspace.h"
#include "platform/fs.h"
#include "platform/sha256.h"
#include "platform/user_folders.h"

bool pathNeedsAsciiRoot(std::string_view path) {
    for (unsigned char c : path) {
        // Bytes of 0x80 and up, which make up every non-ASCII letter in UTF-8, are caught here, as
        // is the blank (0x20). An empty path counts as fine, so chooseToolRoot() tests its
        // fallback folders for emptiness itself.
        if (c <= 0x20 || c > 0x7e) return true;
        switch (c) {
        case '&': case '(': case ')': case '%': case '^': case '!': return true;
        default: break;
        }
    }
    return false;
}

std::string userRootId(const std::string& localAppData) {
    Result<std::string> digest = sha256Bytes(localAppData);
    return digest.err ? std::string("00000000") : digest.value.substr(0, 8);
}

ToolRoot chooseToolRoot(const ToolRootFacts& facts) {
    ToolRoot root;
    root.dir = joinPath({facts.localAppData, kProgramDataFolder});
    std::string what;
    if (pathNeedsAsciiRoot(facts.localAppData))
        what = "the user's application data folder " + facts.localAppData;
    else if (pathNeedsAsciiRoot(facts.workDir))
        what = "the program's folder " + facts.workDir;
    else if (pathNeedsAsciiRoot(facts.temp))
        what = "the temporary folder " + facts.temp;
    else
        return root;

    root.ascii = true;
    // Only the work or temporary folder is at fault here: with C:\Users\ann\AppData\Local and
    // D:\My Kits the root stays under the first, but ascii still moves the build, temp and sketch
    // folders there.
    if (!pathNeedsAsciiRoot(facts.localAppData)) {
        // root.dir as it is
    } else if (!facts.localAppDataShort.empty() && !pathNeedsAsciiRoot(facts.localAppDataShort)) {
        root.dir = joinPath({facts.localAppDataShort, kProgramDataFolder});
    } else if (!facts.programData.empty() && !pathNeedsAsciiRoot(facts.programData)) {
        // This folder is common to the machine's users, so the id derived from the user's own path
        // keeps their roots apart, and shared makes toolFoldersAt() ask for a private folder.
        root.dir = joinPath({facts.programData, kProgramDataFolder, userRootId(facts.localAppData)});
        root.shared = true;
    } else {
        // root.dir is still the one under localAppData, so the tool works there without redirected
        // build folders, and the reason serves as a warning.
        root.ascii = false;
        root.reason = "The compilers may fail on the letters, blanks or signs in " + what +
                      ", and no folder without them was found for the tool";
        return root;
    }
    root.reason = "The tool works in " + root.dir + ": the compilers cannot take the letters, blanks or signs in " + what;
    return root;
}

ToolFolders toolFoldersAt(const ToolRoot& root, const std::string& workDir) {
    ToolFolders f;
    f.data = joinPath({root.dir, "data"});
    f.user = joinPath({root.dir, "user"});
    f.downloads = joinPath({workDir, kKitFolder});
    f.rootReason = root.reason;
    if (root.shared) f.privateRoot = root.dir;
    if (root.ascii) {
        f.buildCache = joinPath({root.dir, "cache"});
        f.buildPath = joinPath({root.dir, "build"});
        f.temp = joinPath({root.dir, "tmp"});
        f.sketchCopy = joinPath({root.dir, "sketch", kSketchName});
    }
    return f;
}

ToolFolders toolFolders(const std::string& localAppData, const std::string& workDir) {
    ToolRoot root;
    root.dir = joinPath({localAppData, kProgramDataFolder});
    return toolFoldersAt(root, workDir);
}

namespace {

// Every file below from, copied to the same place below to.
Error copyFolder(const std::string& from, const std::string& to) {
    if (Error err = makeDirs(to, 0755)) return err;
    Result<std::vector<DirEntry>> entries = listDir(from);
    if (entries.err) return entries.err;
    for (const DirEntry& e : entries.value) {
        const std::string src = joinPath({from, e.name}), dst = joinPath({to, e.name});
        if (e.isDir) {
            if (Error err = copyFolder(src, dst)) return err;
            continue;
        }
        Result<std::string> bytes = readFile(src);
        if (bytes.err) return bytes.err;
        if (Error err = writeFile(dst, bytes.value, 0644)) return err;
    }
    return Error();
}

}  // namespace

Error prepareToolFolders(const ToolFolders& folders, const std::string& sketchDir) {
    // The private root comes first because the sketch copy lies below it: copying first would
    // create that root through plain makeDirs().
    if (!folders.privateRoot.empty())
        if (Error err = makePrivateDir(folders.privateRoot)) return err;
    if (folders.sketchCopy.empty()) return Error();
    // A fresh copy each time: a file the payload no longer has must not be
    // compiled in.
    if (Error err = removeTree(folders.sketchCopy)) return err;
    return copyFolder(sketchDir, folders.sketchCopy);
}

std::vector<EnvVar> toolEnvironment(const ToolFolders& folders) {
    std::vector<EnvVar> env = {{"ARDUINO_DIRECTORIES_DATA", folders.data},
                               {"ARDUINO_DIRECTORIES_USER", folders.user},
                               {"ARDUINO_DIRECTORIES_DOWNLOADS", folders.downloads}};
    if (!folders.buildCache.empty()) env.push_back({"ARDUINO_BUILD_CACHE_PATH", folders.buildCache});
    if (!folders.temp.empty()) {
        env.push_back({"TEMP", folders.temp});
        env.push_back({"TMP", folders.temp});
    }
    // toolFoldersAt() leaves networkProxy empty, so the variable is passed only when a caller has
    // filled it in.
    if (!folders.networkProxy.empty()) env.push_back({"ARDUINO_NETWORK_PROXY", folders.networkProxy});
    return env;
}
