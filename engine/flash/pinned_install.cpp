/*
 * Compares the installed version with the pinned one just for the step about to run, and words the
 * difference for the log. It changes nothing itself, and it has to be called before the install,
 * while the old version can still be read.
 */
#include "engine/flash/pinned_install.h"

#include "engine/toolchain/installed_versions.h"
#include "engine/toolchain/toolset.h"

namespace {

std::string note(const std::string& what, const Result<std::string>& installed, const std::string& pinned) {
    // A failed lookup gives no note, since there is no version to name.
    if (installed.err || installed.value == pinned) return "";
    return "The " + what + " installed on this PC is " + installed.value + ": the pinned " + pinned + " replaces it";
}

}  // namespace

std::string pinnedReplacementNote(const FlashJob& job, const ToolStep& step) {
    const ToolFolders& folders = job.workspace.toolFolders;
    if (step.kind == ToolStepKind::CoreInstall) {
        const BoardFacts& board = boardFacts(job.board);
        return note(std::string(board.name) + " core", installedCoreVersion(folders.data, board.core),
                    pinnedCoreVersion(job.board));
    }
    if (step.kind == ToolStepKind::LibraryInstall)
        return note(std::string(kToolset.library) + " library",
                    installedLibraryVersion(folders.user, kToolset.library), kToolset.libraryVersion);
    return "";
}
