#include "engine/flash/offline_steps.h"

const char* const kIndexNotUpdatedLine =
    "The board index could not be updated (no internet connection?): the versions installed on this PC are used";

namespace {

// The step's own failure, then what it means, on a line of its own.
Error notInstalled(const Error& err, const std::string& what) {
    return Error(err.text() + "\r\nNo internet connection, and the " + what +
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
    if (step.kind == ToolStepKind::CoreInstall) return notInstalled(err, std::string(boardFacts(board_).name) + " core");
    if (step.kind == ToolStepKind::LibraryInstall) return notInstalled(err, "Ethernet library");
    return Error(err.text() + " (the board index could not be updated: no internet connection)");
}
