#include "engine/flash/offline_steps.h"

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
