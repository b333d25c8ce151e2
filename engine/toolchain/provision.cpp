// ensureArduinoCLI: the tool's executable in the workspace's tools folder,
// downloaded at the pinned release, checked and unpacked when it is missing
// or another release.
#include "engine/toolchain/provision.h"

#include "common/path.h"
#include "engine/toolchain/cli_checksum.h"
#include "engine/toolchain/toolset.h"
#include "platform/fs.h"

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

std::string cliStampPath(const Workspace& ws) { return joinPath({ws.toolsDir, "arduino-cli.version"}); }

std::string installedCliVersion(const Workspace& ws) {
    Result<std::string> stamp = readFile(cliStampPath(ws));
    return stamp.err ? std::string() : trimmed(stamp.value);
}

Result<std::string> provisionArduinoCLI(const Workspace& ws, const LogSink& log, const ToolSettings& settings) {
    Result<std::string> r;
    const std::string& tools = ws.toolsDir;
    const std::string& exe = ws.cli;
    const std::string pinned = kToolset.cliVersion;

    // Anything of that name counts, unless the release this program fetched
    // it as is recorded and is not the pinned one. A tool without that
    // record was put there by hand, and is taken as it is.
    if (pathExists(exe)) {
        const std::string installed = installedCliVersion(ws);
        if (installed.empty() || installed == pinned) {
            if (log) log("Arduino CLI found: " + exe);
            r.value = exe;
            return r;
        }
        if (log) log("Arduino CLI " + installed + " in " + tools + " is not the pinned " + pinned + ": replacing it");
    }
    if ((r.err = makeDirs(tools, 0755))) return r;
    const std::string archive = joinPath({tools, "arduino-cli.zip"});
    if ((r.err = downloadFile(cliArchiveUrl(settings, pinned), archive, log))) return r;
    // A download that fails its check is kept but never unpacked.
    if ((r.err = checkCliArchive(archive, settings, pinned))) return r;
    if ((r.err = unzipFile(archive, tools, log))) return r;
    if (!pathExists(exe)) {
        r.err = Error("arduino-cli.exe not found after download/extract");
        return r;
    }
    // Written last: a tool unpacked halfway is never recorded as whole.
    if ((r.err = writeFile(cliStampPath(ws), pinned + "\n", 0666))) return r;
    r.value = exe;
    return r;
}

Result<std::string> ensureArduinoCLI(const Workspace& ws, const LogSink& log) {
    return provisionArduinoCLI(ws, log, toolSettings());
}
