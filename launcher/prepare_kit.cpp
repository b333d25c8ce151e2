#include "launcher/prepare_kit.h"

#include <cstdio>

#include "common/path.h"
#include "engine/firmware/boards.h"
#include "engine/toolchain/cloud_files.h"
#include "engine/toolchain/kit.h"
#include "engine/toolchain/provision.h"
#include "engine/toolchain/runner.h"
#include "engine/toolchain/settings.h"
#include "engine/toolchain/tool_folders.h"
#include "launcher/workspace.h"
#include "platform/console.h"
#include "platform/folder_facts.h"
#include "platform/fs.h"

std::vector<ToolStep> kitSteps(const std::string& choice, const std::string& indexList) {
    std::vector<Board> boards;
    for (const BoardFacts& b : kBoardFacts)
        if (choice == b.jobText || choice == "all") boards.push_back(b.board);
    if (boards.empty()) return {};
    std::vector<ToolStep> steps;
    steps.push_back(
        {ToolStepKind::IndexUpdate, "Updating board index", {"core", "update-index", "--additional-urls", indexList}});
    // download, not install: the archives go into the kit even when this
    // PC has the core installed already.
    for (Board board : boards) {
        const BoardFacts& facts = boardFacts(board);
        steps.push_back({ToolStepKind::CoreDownload,
                         std::string("Downloading ") + facts.name + " core",
                         {"core", "download", facts.core, "--additional-urls", indexList}});
    }
    steps.push_back({ToolStepKind::LibraryDownload, "Downloading Ethernet library", {"lib", "download", "Ethernet"}});
    return steps;
}

std::string sizeText(uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return buf;
}

namespace {

// The index files the kit must hold: the tool's main package and library
// indexes and one per board index address (named by its last element).
std::vector<std::string> neededIndexFiles(const ToolSettings& settings) {
    std::vector<std::string> files = {"package_index.json", "library_index.json"};
    for (const std::string& url : {settings.esp8266IndexUrl, settings.esp32IndexUrl})
        files.push_back(url.substr(url.rfind('/') + 1));
    return files;
}

Error fillKit(const std::string& choice, const Workspace& ws, OutFile& logf, const LogSink& log) {
    Result<std::string> cli = ensureArduinoCLI(ws, log);
    if (cli.err) return cli.err;
    const ToolFolders& folders = ws.toolFolders;
    const std::vector<EnvVar> env = toolEnvironment(folders);
    // No status file: this run has no window that follows it.
    const StatusSink noStatus = [](const std::string&, const std::string&, int64_t) {};
    log("Kit folder: " + folders.downloads);
    if (std::string oneDrive = oneDriveFolderOf(folders.downloads, oneDriveFolders()); !oneDrive.empty())
        log("Warning: the kit is in the OneDrive folder " + oneDrive +
            ", which may keep its files online only, and offline they cannot be read: choose 'Always keep on this "
            "device' for the folder, or keep the program outside OneDrive");
    for (const ToolStep& step : kitSteps(choice, boardIndexList())) {
        consoleLine(step.label + "...");
        if (Error err = runCmd(logf, log, noStatus, step, cli.value, env)) return err;
    }
    if (Error err = keepIndexInKit(folders)) return Error::wrap("keeping the index in the kit: ", err);
    for (const std::string& file : neededIndexFiles(toolSettings()))
        if (!pathExists(joinPath({kitIndexDir(folders), file}))) return Error("the kit lacks the index file " + file);
    log("Kit: " + sizeText(folderSize(folders.downloads)) + ", tool: " + sizeText(folderSize(ws.toolsDir)));
    return Error();
}

}  // namespace

int prepareKitMode(const std::string& choice) {
    if (kitSteps(choice, "").empty()) {
        consoleLine("Usage: --prepare-kit esp8266|esp32|all");
        return kKitUsage;
    }
    (void)ensurePayload();
    const Workspace ws = defaultWorkspace();
    OutFile logf;
    const std::string logPath = joinPath({ws.dir, kPrepareKitLogName});
    (void)makeDirs(ws.dir, 0755);
    if (Error err = logf.openTruncate(logPath, 0644)) {
        consoleLine("KIT NOT READY: " + err.text());
        return kKitNotReady;
    }
    // Lines of the run go to both; the tool's own output to the log only.
    const LogSink log = [&logf](std::string_view line) {
        consoleLine(line);
        (void)logf.write(std::string(line) + "\r\n");
    };
    log("Korva Tally Box kit for flashing without internet: " + choice);
    if (!ws.placeNote.empty()) log(ws.placeNote);
    if (Error err = fillKit(choice, ws, logf, log)) {
        log("KIT NOT READY: " + err.text());
        log("Details: " + logPath);
        return kKitNotReady;
    }
    log("ready to flash offline");
    return kKitReady;
}
