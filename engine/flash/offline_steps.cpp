/*
 * Keeps a flash going after a failed index update and explains the failures that may follow from
 * it. OfflineRule carries the state between steps: judge stores the update's failure and lets it
 * pass, and from then on beforeStep and judge treat installs differently. beforeStep belongs ahead
 * of a step and judge after it, on the same object, since a fresh one knows of no failed update.
 */
#include "engine/flash/offline_steps.h"

#include "engine/toolchain/cloud_files.h"
#include "engine/toolchain/installed_versions.h"
#include "engine/toolchain/toolset.h"

std::string indexNotUpdatedLine(const std::string& toolLine) {
    return "The board index could not be updated (" + toolLine +
           "): the versions installed on this PC or in the kit are used";
}

// One marker anywhere in the line is enough, and case counts: "dial tcp: i/o timeout" matches,
// while "Dial TCP" alone does not. An empty line gives false.
bool saysUnreachable(std::string_view line) {
    // As Go's network errors read, on Windows and elsewhere.
    for (std::string_view marker : {"no such host", "dial tcp", "proxyconnect", "connection refused", "actively refused",
                                    "No connection could be made", "i/o timeout", "network is unreachable",
                                    "Client.Timeout", "TLS handshake timeout", "connection reset"})
        if (line.find(marker) != std::string_view::npos) return true;
    return false;
}

Error OfflineRule::notInstalled(const Error& err, const std::string& what, const std::string& installed,
                                const std::string& pinned, const std::string& stepLine) const {
    // With 3.0.7 installed and 3.3.0 pinned the text names both versions; with nothing installed
    // it names only the pinned one.
    const std::string has = installed.empty() || installed == pinned
                                ? "the " + what + " " + pinned + " is not installed on this PC"
                                : "this PC has the " + what + " " + installed + ", not the pinned " + pinned;
    const std::string hint = ": connect it once, or bring a kit (see README)";
    // The step's own failure first, then what it means, on a line of its own.
    if (unreachable_ || saysUnreachable(stepLine))
        return Error(err.text() + "\r\nCould not reach the internet, and " + has + hint);
    // Reached when neither the index update nor this step's own line pointed to the network, so
    // the update's error is quoted and the internet is not blamed.
    return Error(err.text() + "\r\nThe board index could not be updated (" + indexLine_ + "), and " + has + hint);
}

Error OfflineRule::judge(const ToolStep& step, Error err, const StepOutput& out, const LogSink& log) {
    if (!err) return err;
    // This branch comes before the indexFailed_ test below because it is what sets that flag. The
    // empty Error it returns tells the caller to go on, and the three members stay set for the
    // later steps.
    if (step.kind == ToolStepKind::IndexUpdate) {
        indexFailed_ = true;
        indexLine_ = out.firstErrorLine.empty() ? err.text() : out.firstErrorLine;
        unreachable_ = saysUnreachable(indexLine_);
        log(indexNotUpdatedLine(indexLine_));
        return Error();
    }
    // With a good index the failure has another cause, so the step's error goes through unchanged.
    if (!indexFailed_) return err;
    const ToolFolders& folders = job_.workspace.toolFolders;
    if (step.kind == ToolStepKind::CoreInstall) {
        const BoardFacts& board = boardFacts(job_.board);
        return notInstalled(err, std::string(board.name) + " core", installedCoreVersion(folders.data, board.core).value,
                            pinnedCoreVersion(job_.board), out.firstErrorLine);
    }
    if (step.kind == ToolStepKind::LibraryInstall)
        return notInstalled(err, std::string(kToolset.library) + " library",
                            installedLibraryVersion(folders.user, kToolset.library).value, kToolset.libraryVersion,
                            out.firstErrorLine);
    // For steps that are not installs there is no version to compare, so the index failure is only
    // added in brackets after the step's own error.
    return Error(err.text() + " (the board index could not be updated: " +
                 (unreachable_ ? std::string("could not reach the internet") : indexLine_) + ")");
}

Error OfflineRule::beforeStep(const ToolStep& step, const ToolFolders& folders, const LogSink& log) const {
    if (!indexFailed_) return Error();
    // Stays false for a step that is not an install and for a pinned version already in place;
    // neither needs the kit's archives, so the downloads folder is not looked at for them.
    bool fromKit = false;
    if (step.kind == ToolStepKind::CoreInstall)
        fromKit = installedCoreVersion(folders.data, boardFacts(job_.board).core).value != pinnedCoreVersion(job_.board);
    else if (step.kind == ToolStepKind::LibraryInstall)
        fromKit = installedLibraryVersion(folders.user, kToolset.library).value != kToolset.libraryVersion;
    if (!fromKit) return Error();
    const std::vector<std::string> away = onlineOnlyFiles(folders.downloads);
    if (away.empty()) return Error();
    // Keeps the log short: of 8 files five are named, then "... and 3 more" follows; with exactly
    // five that last line is left out.
    constexpr size_t kNamed = 5;
    for (size_t i = 0; i < away.size() && i < kNamed; ++i) log("Online only: " + away[i]);
    if (away.size() > kNamed) log("... and " + std::to_string(away.size() - kNamed) + " more");
    return Error(kOnlineOnlyKitMessage);
}
