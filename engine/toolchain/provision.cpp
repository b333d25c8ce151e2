// ensureArduinoCLI: the tool's executable in the workspace's tools folder,
// downloaded, checked and unpacked when it is missing.
#include "engine/toolchain/provision.h"

#include "common/path.h"
#include "engine/toolchain/cli_checksum.h"
#include "platform/fs.h"

Result<std::string> provisionArduinoCLI(const Workspace& ws, const LogSink& log, const ToolSettings& settings) {
    Result<std::string> r;
    const std::string& tools = ws.toolsDir;
    const std::string& exe = ws.cli;

    // Anything of that name counts; neither version nor content is examined.
    if (pathExists(exe)) {
        if (log) log("Arduino CLI found: " + exe);
        r.value = exe;
        return r;
    }
    if ((r.err = makeDirs(tools, 0755))) return r;
    std::string archive = joinPath({tools, "arduino-cli.zip"});
    // Which release to fetch is settled before the download: the digest the
    // feed leads to belongs to that release only, not to whatever "latest"
    // is by the time the download starts.
    Result<CliArchiveSource> source = cliArchiveSource(settings);
    if ((r.err = source.err)) return r;
    if ((r.err = downloadFile(source.value.url, archive, log))) return r;
    // A download that fails its check is kept but never unpacked.
    if ((r.err = checkCliArchive(archive, settings, source.value.version))) return r;
    if ((r.err = unzipFile(archive, tools, log))) return r;
    if (!pathExists(exe)) {
        r.err = Error("arduino-cli.exe not found after download/extract");
        return r;
    }
    r.value = exe;
    return r;
}

Result<std::string> ensureArduinoCLI(const Workspace& ws, const LogSink& log) {
    return provisionArduinoCLI(ws, log, toolSettings());
}
