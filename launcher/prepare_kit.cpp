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
#include "engine/toolchain/tool_proxy.h"
#include "engine/toolchain/toolset.h"
#include "launcher/kit_check.h"
#include "launcher/workspace.h"
#include "platform/console.h"
#include "platform/folder_facts.h"
#include "platform/fs.h"

std::vector<Board> kitBoards(const std::string& choice) {
    std::vector<Board> boards;
    for (const BoardFacts& b : kBoardFacts)
        if (choice == b.jobText || choice == "all") boards.push_back(b.board);
    return boards;
}

std::vector<ToolStep> kitSteps(const std::vector<Board>& boards, const std::string& indexList) {
    std::vector<ToolStep> steps;
    steps.push_back(
        {ToolStepKind::IndexUpdate, "Updating board index", {"core", "update-index", "--additional-urls", indexList}});
    // download, not install: only archives go into the kit.
    for (Board board : boards) {
        const BoardFacts& facts = boardFacts(board);
        steps.push_back({ToolStepKind::CoreDownload,
                         std::string("Downloading ") + facts.name + " core",
                         {"core", "download", pinnedCoreRef(board), "--additional-urls", indexList}});
    }
    steps.push_back({ToolStepKind::LibraryDownload,
                     std::string("Downloading ") + kToolset.library + " library",
                     {"lib", "download", pinnedLibraryRef()}});
    return steps;
}

// Divides by 1e6, not by 1024 twice: 12345678 bytes become "12.3 MB".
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
    // An address without a slash is taken whole: rfind gives npos, and npos + 1 wraps round to 0.
    for (const std::string& url : {settings.esp8266IndexUrl, settings.esp32IndexUrl})
        files.push_back(url.substr(url.rfind('/') + 1));
    return files;
}

// Fills the kit through a data and user folder of its own, empty: the tool
// installs its built-in tools into a data folder that lacks them before any
// command, and only then are their archives written to the downloads
// folder. A data folder that has them already (this PC flashed before)
// would leave them out of the kit.
Error fillKit(const std::vector<Board>& boards, const Workspace& ws, const std::string& cli,
              const std::string& scratch, OutFile& logf, const LogSink& log) {
    (void)removeTree(scratch);
    ToolFolders f = ws.toolFolders;
    f.data = joinPath({scratch, "data"});
    f.user = joinPath({scratch, "user"});
    const std::vector<EnvVar> env = toolEnvironment(f);
    // No status file: this run has no window that follows it.
    const StatusSink noStatus = [](const std::string&, const std::string&, int64_t) {};
    for (const ToolStep& step : kitSteps(boards, boardIndexList())) {
        consoleLine(step.label + "...");
        if (Error err = runCmd(logf, log, noStatus, step, cli, env)) return err;
    }
    if (Error err = keepIndexInKit(f, pinnedReleases())) return Error::wrap("keeping the index in the kit: ", err);
    (void)removeTree(scratch);
    for (const std::string& file : neededIndexFiles(toolSettings()))
        if (!pathExists(joinPath({kitIndexDir(f), file}))) return Error("the kit lacks the index file " + file);
    return Error();
}

}  // namespace

int prepareKitMode(const std::string& choice) {
    const std::vector<Board> boards = kitBoards(choice);
    if (boards.empty()) {
        consoleLine("Usage: --prepare-kit esp8266|esp32|all");
        return kKitUsage;
    }
    (void)ensurePayload();
    Workspace ws = defaultWorkspace();
    ws.toolFolders.networkProxy = toolProxyOnThisPc();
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
    auto notReady = [&](const std::string& what, int code) {
        log("KIT NOT READY: " + what);
        log("Details: " + logPath);
        return code;
    };
    log("Korva Tally Box kit for flashing without internet: " + choice);
    if (!ws.placeNote.empty()) log(ws.placeNote);
    log("Kit folder: " + ws.toolFolders.downloads);
    if (std::string oneDrive = oneDriveFolderOf(ws.toolFolders.downloads, oneDriveFolders()); !oneDrive.empty())
        log("Warning: the kit is in the OneDrive folder " + oneDrive +
            ", which may keep its files online only, and offline they cannot be read: choose 'Always keep on this "
            "device' for the folder, or keep the program outside OneDrive");
    if (!ws.toolFolders.rootReason.empty()) log(ws.toolFolders.rootReason);
    if (!ws.toolFolders.networkProxy.empty())
        log("The tool goes through this PC's proxy " + proxyForLog(ws.toolFolders.networkProxy));
    if (Error err = prepareToolFolders(ws.toolFolders, ws.sketchDir)) return notReady(err.text(), kKitNotReady);
    Result<std::string> cli = ensureArduinoCLI(ws, log);
    if (cli.err) return notReady(cli.err.text(), kKitNotReady);

    // Both scratch folders lie beside this program's own data folder, where
    // the compilers can take the path.
    const std::string root = parentPath(ws.toolFolders.data);
    if (Error err = fillKit(boards, ws, cli.value, joinPath({root, "kit-fill"}), logf, log))
        return notReady(err.text(), kKitNotReady);
    log("Checking the kit without internet, in folders of its own...");
    if (Error err = checkKit(boards, ws, cli.value, joinPath({root, "kit-check"}), logf, log))
        return notReady("the kit failed its check: " + err.text(), kKitUnproved);
    log("Kit: " + sizeText(folderSize(ws.toolFolders.downloads)) + ", tool: " + sizeText(folderSize(ws.toolsDir)));
    log("ready to flash offline");
    return kKitReady;
}
