#include "engine/flash/offline_steps.h"

#include "engine/image_cache/firmware_digest.h"
#include "engine/toolchain/cloud_files.h"

const char* const kIndexNotUpdatedLine =
    "The board index could not be updated (no internet connection?): the versions installed on this PC are used";

namespace {

Error notInstalled(const std::string& what) {
    return Error("No internet connection, and the " + what +
                 " is not installed on this PC: connect it once, or bring a kit (see README)");
}

}  // namespace

Error OfflineRule::judge(const ToolStep& step, Error err, const LogSink& log) {
    if (!err) return err;
    if (step.kind == ToolStepKind::IndexUpdate) {
        indexFailed_ = true;
        log(kIndexNotUpdatedLine);
        return Error();
    }
    if (!indexFailed_) return err;
    if (step.kind == ToolStepKind::CoreInstall) return notInstalled(std::string(boardFacts(board_).name) + " core");
    if (step.kind == ToolStepKind::LibraryInstall) return notInstalled("Ethernet library");
    return Error(err.text() + " (the board index could not be updated: no internet connection)");
}

Error OfflineRule::beforeStep(const ToolStep& step, const ToolFolders& folders, const LogSink& log) const {
    if (!indexFailed_) return Error();
    bool fromKit = false;
    if (step.kind == ToolStepKind::CoreInstall)
        fromKit = static_cast<bool>(installedCoreVersion(folders.data, boardFacts(board_).core).err);
    else if (step.kind == ToolStepKind::LibraryInstall)
        fromKit = static_cast<bool>(installedLibraryVersion(folders.user, "Ethernet").err);
    if (!fromKit) return Error();
    const std::vector<std::string> away = onlineOnlyFiles(folders.downloads);
    if (away.empty()) return Error();
    constexpr size_t kNamed = 5;
    for (size_t i = 0; i < away.size() && i < kNamed; ++i) log("Online only: " + away[i]);
    if (away.size() > kNamed) log("... and " + std::to_string(away.size() - kNamed) + " more");
    return Error(kOnlineOnlyKitMessage);
}
