#include "engine/flash/worker.h"

#include "common/path.h"
#include "engine/image_cache/cached_build.h"
#include "engine/toolchain/kit.h"
#include "engine/flash/offline_steps.h"
#include "engine/firmware/pins.h"
#include "engine/toolchain/provision.h"
#include "engine/toolchain/runner.h"
#include "engine/toolchain/settings.h"
#include "engine/toolchain/tool_folders.h"
#include "engine/unit_check/unit_check.h"
#include "launcher/workspace.h"
#include "platform/fs.h"

const std::vector<std::string> kUploadFailureMarkers = {"A fatal esptool.py error occurred",
                                                        "A fatal error occurred"};

BoardTarget boardTarget(const std::string& board) {
    if (board == "esp32") return {"esp32:esp32", "esp32:esp32:esp32"};
    return {"esp8266:esp8266", "esp8266:esp8266:nodemcuv2"};
}

std::vector<ToolStep> toolSteps(const FlashConfig& cfg, const std::string& indexList) {
    const BoardTarget target = boardTarget(cfg.Board);
    const std::string fwDir = joinPath({cfg.WorkDir, "firmware", "Korva_Tallybox_NodeMCU"});
    std::vector<ToolStep> steps;
    steps.push_back({"Preparing Arduino core", {"core", "update-index", "--additional-urls", indexList}});
    steps.push_back({"Installing board core", {"core", "install", target.core, "--additional-urls", indexList}});
    if (cfg.LAN == "w5500") steps.push_back({"Installing Ethernet library", {"lib", "install", "Ethernet"}});
    steps.push_back(
        {"Compiling firmware", {"compile", "--fqbn", target.fqbn, fwDir, "--additional-urls", indexList}});
    steps.push_back({"Uploading firmware",
                     {"upload", "-p", cfg.Port, "--fqbn", target.fqbn, fwDir, "--additional-urls", indexList},
                     kUploadFailureMarkers});
    return steps;
}

namespace {

// Steps after the log is open: the header, the tool, the tool steps (the
// compile and upload through the image cache). The first error ends the run,
// but for a failed index update (offline rule). The tool works in this
// program's own folders, its downloads in the kit.
Error runFlash(const FlashConfig& cfg, OutFile& logf, const LogSink& log) {
    if (Error err = writeFirmwareConfig(cfg)) return err;
    Result<std::string> cli = ensureArduinoCLI(cfg, log);
    if (cli.err) return cli.err;
    const ToolFolders folders = defaultToolFolders(cfg.WorkDir);
    const std::vector<EnvVar> env = toolEnvironment(folders);
    if (Error err = seedIndexFromKit(folders, log)) log("The kit's board index could not be used: " + err.text());
    OfflineRule offline(cfg.Board);
    CachedBuild build(cfg, folders, log);
    for (ToolStep step : toolSteps(cfg, boardIndexList())) {
        if (!build.shouldRun(step)) continue;
        Error err = runCmd(logf, log, cfg.StatusPath, step.label, cli.value, step.args, step.failureMarkers, env);
        if (Error verdict = offline.judge(step, err, log)) return verdict;
        if (err) continue;  // a failed index update, which the rule let pass
        build.stepDone(step);
        // Only a fresh index goes into the kit, never an old one that an
        // offline run found on this PC (it may not list the kit's archives).
        // The library index arrives with the first library install.
        if (!offline.indexUpdateFailed() && (isIndexUpdate(step) || isLibraryInstall(step)))
            if (Error kept = keepIndexInKit(folders)) log("The kit's board index could not be kept: " + kept.text());
    }
    return Error();
}

}  // namespace

int workerMode(const std::string& configPath) {
    Result<std::string> text = readFile(configPath);
    if (text.err) return kWorkerJobUnreadable;
    Result<FlashConfig> job = decodeFlashConfig(text.value);
    if (job.err) return kWorkerJobUndecodable;
    FlashConfig cfg = job.value;

    // A workspace that cannot be unpacked is not fatal: the job's own work
    // directory may still hold an earlier copy.
    Result<std::string> workspace = ensurePayload();
    if (!workspace.err) cfg.WorkDir = workspace.value;

    if (std::string dir = parentPath(cfg.LogPath); !dir.empty()) (void)makeDirs(dir, 0755);
    OutFile logf;
    if (logf.openAppend(cfg.LogPath, 0644)) return kWorkerLogUnopenable;
    const LogSink log = [&logf](std::string_view line) {
        std::string bytes;
        bytes.reserve(line.size() + 2);
        bytes.append(line);
        bytes.append("\r\n");
        (void)logf.write(bytes);
    };

    writeStatus(cfg.StatusPath, "running", "Preparing flash", 0);
    log("Korva native flash engine v3.7.11 LAN");
    log("Port: " + cfg.Port);
    log("Board: " + cfg.Board);
    log("Network: " + cfg.LAN);

    if (Error err = runFlash(cfg, logf, log)) {
        log("FLASH FAILED: " + err.text());
        writeStatus(cfg.StatusPath, "failed", err.text(), 1);
        logf.close();
        return kWorkerFailed;
    }
    // The upload succeeded: the unit's own report only informs.
    writeStatus(cfg.StatusPath, "running", "Checking the unit...", 0);
    const std::string message = checkUnit(cfg.Port, toolSettings().unitCheckSeconds, log);
    log("FLASH COMPLETE");
    writeStatus(cfg.StatusPath, "done", message, 0);
    logf.close();
    return kWorkerOk;
}
