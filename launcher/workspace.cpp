#include "launcher/workspace.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/path.h"
#include "launcher/payload.h"
#include "engine/toolchain/settings.h"
#include "engine/toolchain/tool_proxy.h"
#include "platform/folder_facts.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/user_folders.h"

static constexpr int kDirMode = 0755;
static constexpr int kFileMode = 0644;

namespace {

// Where a workspace goes that cannot lie beside the executable: this
// program's own folder in the local application data, where the tool's data
// and user folders are too (tool_folders.h), or that folder's 8.3 form when
// the user's name holds what the compilers cannot take. A root in the shared
// program data folder is never used for it: the workspace holds the tool,
// which another user must not be able to replace.
std::string fallbackWorkspaceRoot() {
    ToolRootFacts facts;
    facts.localAppData = localAppDataDir();
    if (pathNeedsAsciiRoot(facts.localAppData)) facts.localAppDataShort = shortPathName(facts.localAppData);
    const ToolRoot root = chooseToolRoot(facts);
    return root.shared ? joinPath({facts.localAppData, kProgramDataFolder}) : root.dir;
}

}  // namespace

WorkspacePlace defaultWorkspacePlace() {
    WorkspaceFacts facts;
    if (Result<std::string> exe = selfExePath(); !exe.err) facts.exeDir = parentPath(exe.value);
    facts.temporaryFolder = temporaryFolder();
    facts.onNetworkDrive = facts.exeDir && onNetworkDrive(*facts.exeDir);
    facts.fallbackRoot = fallbackWorkspaceRoot();
    facts.probe = probeWritable;
    facts.guardedFolders = guardedUserFolders;
    return chooseWorkspacePlace(facts);
}

std::string defaultExtractDir() { return defaultWorkspacePlace().dir; }

ToolFolders toolFoldersOnThisPc(const std::string& dir) {
    ToolRootFacts facts;
    facts.localAppData = localAppDataDir();
    if (pathNeedsAsciiRoot(facts.localAppData)) facts.localAppDataShort = shortPathName(facts.localAppData);
    facts.programData = programDataDir();
    facts.temp = tempDir();
    facts.workDir = dir;
    return toolFoldersAt(chooseToolRoot(facts), dir);
}

std::string toolProxyOnThisPc() {
    // A proxy the user gave the tool already reaches it by inheritance.
    if (const char* own = std::getenv("ARDUINO_NETWORK_PROXY"); own && *own) return "";
    return toolProxyFrom(systemProxyFor(toolSettings().esp32IndexUrl));
}

Workspace withCarriedFolders(Workspace ws, const WorkspacePlace& place) {
    if (place.why.empty() || place.besideExe.empty()) return ws;
    const Workspace carried = workspaceAt(place.besideExe, "");
    if (pathExists(carried.cli)) {
        ws.toolsDir = carried.toolsDir;
        ws.cli = carried.cli;
    }
    if (place.kitBesideExe || pathExists(carried.toolFolders.downloads))
        ws.toolFolders.downloads = carried.toolFolders.downloads;
    return ws;
}

Workspace defaultWorkspace() {
    const WorkspacePlace place = defaultWorkspacePlace();
    Workspace ws = workspaceAt(place.dir, localAppDataDir());
    ws.toolFolders = toolFoldersOnThisPc(ws.dir);
    ws = withCarriedFolders(ws, place);
    ws.placeNote = workspaceNotice(place);
    return ws;
}

// dir joined with a slash path relative to it, in the platform's separators.
static std::string targetPath(const std::string& dir, std::string_view rel) {
    std::string native(rel);
    for (char& c : native)
        if (c == '/') c = kPathSeparator;
    return joinPath({dir, native});
}

// The entry's path relative to the payload root: "" for the root itself.
static Result<std::string> relativeToRoot(const PayloadEntry& entry) {
    Result<std::string> r;
    std::string_view name = entry.name();
    if (name == kPayloadRoot) return r;
    // The length test comes first, so that the index below stays inside the name. The slash test
    // refuses a sibling that merely shares the prefix, such as the root's name with "2/a" after
    // it.
    if (name.size() <= kPayloadRoot.size() + 1 || !name.starts_with(kPayloadRoot) ||
        name[kPayloadRoot.size()] != '/') {
        r.err = Error("payload entry " + std::string(name) + " is outside " + std::string(kPayloadRoot));
        return r;
    }
    r.value = std::string(name.substr(kPayloadRoot.size() + 1));
    return r;
}

static Error writeEntry(const std::string& dir, const PayloadEntry& entry) {
    Result<std::string> rel = relativeToRoot(entry);
    if (rel.err) return rel.err;
    if (rel.value.empty()) return Error();  // the root is the workspace itself
    std::string target = targetPath(dir, rel.value);
    if (entry.isDir()) return makeDirs(target, kDirMode);

    Result<std::string_view> bytes = payload.readFile(entry.path);
    if (bytes.err) return bytes.err;
    // A file makes its own parent, so it does not depend on a directory entry having come before
    // it.
    if (Error err = makeDirs(parentPath(target), kDirMode)) return err;
    return writeFile(target, bytes.value, kFileMode);
}

Error ensurePayloadInto(const std::string& dir) {
    // A failure here shows up, more precisely, at the first write below.
    (void)makeDirs(dir, kDirMode);
    return payload.walk(kPayloadRoot, [&](const PayloadEntry& entry) { return writeEntry(dir, entry); });
}

Result<std::string> ensurePayload() {
    Result<std::string> r;
    r.value = defaultExtractDir();
    r.err = ensurePayloadInto(r.value);
    return r;
}

void ensureStartupAssetsInto(const std::string& dir) {
    for (const char* rel : {"assets/korva.ico", "assets/favicon.ico"}) {
        Result<std::string_view> bytes = payload.readFile(std::string(kPayloadRoot) + "/" + rel);
        if (bytes.err) continue;
        std::string target = targetPath(dir, rel);
        if (makeDirs(parentPath(target), kDirMode)) continue;
        // Best effort, before the window shows: an icon another program
        // holds is not waited for.
        (void)writeFile(target, bytes.value, kFileMode, std::chrono::milliseconds(0));
    }
}

void ensureStartupAssets() { ensureStartupAssetsInto(defaultExtractDir()); }
