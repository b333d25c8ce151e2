#include "launcher/workspace_place.h"

#include "common/long_path.h"
#include "common/path.h"
#include "engine/job/workspace.h"

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

// "\\server\share\..." or "\\?\UNC\server\...", not a local "\\?\C:\" or a
// device.
bool isShare(const std::string& p) {
    if (p.size() < 3 || !isSep(p[0]) || !isSep(p[1])) return false;
    if (p[2] == '.') return false;
    if (p[2] == '?') return p.size() >= 8 && (p.compare(4, 4, "UNC\\") == 0 || p.compare(4, 4, "UNC/") == 0);
    return true;
}

std::string cannotBeWritten(const std::string& exeDir, const WriteProbe& probe,
                            const std::function<std::vector<std::string>()>& guardedFolders) {
    std::string why = "the program's folder " + exeDir + " cannot be written (" + probe.error + ")";
    if (!probe.accessDenied || !guardedFolders) return why;
    for (const std::string& folder : guardedFolders()) {
        if (folder.empty() || !isPathUnder(exeDir, folder)) continue;
        return why +
               "; Windows' Controlled Folder Access may be keeping this program out of " + folder +
               ": allow it under Windows Security, Ransomware protection, or keep the program in another folder";
    }
    return why;
}

}  // namespace

std::string deepestWorkspacePath(const std::string& workspaceDir) {
    return joinPath({workspaceDir, "firmware", kSketchName, std::string(kSketchName) + ".ino"});
}

WorkspacePlace chooseWorkspacePlace(const WorkspaceFacts& facts) {
    WorkspacePlace place;
    const std::string fallback = joinPath({facts.fallbackRoot, kWorkspaceFolderName});
    auto moved = [&](std::string why) {
        place.dir = fallback;
        place.why = std::move(why);
        return place;
    };
    if (!facts.exeDir) return moved("the program's own folder could not be found");
    const std::string& exeDir = *facts.exeDir;
    place.besideExe = joinPath({exeDir, kWorkspaceFolderName});

    if (!facts.temporaryFolder.empty() && isPathUnder(exeDir, facts.temporaryFolder))
        return moved("the program runs from the temporary folder " + exeDir +
                     ", which Windows empties; unpack the ZIP archive into a folder of its own first");
    if (facts.onNetworkDrive || isShare(exeDir))
        return moved("the program runs from the network folder " + exeDir);
    if (const size_t deepest = utf16Length(deepestWorkspacePath(place.besideExe)); deepest > kLongestPlainPath) {
        place.kitBesideExe = facts.probe && facts.probe(place.besideExe).writable;
        return moved("the program's folder is too deep: the sketch's path there would be " + std::to_string(deepest) +
                     " characters, more than the " + std::to_string(kLongestPlainPath) + " the compilers take");
    }
    if (facts.probe) {
        const WriteProbe probe = facts.probe(place.besideExe);
        if (!probe.writable) return moved(cannotBeWritten(exeDir, probe, facts.guardedFolders));
    }
    place.dir = place.besideExe;
    return place;
}

std::string workspaceNotice(const WorkspacePlace& place) {
    if (place.why.empty()) return "";
    return "Workspace: " + place.dir + " (" + place.why + ")";
}
