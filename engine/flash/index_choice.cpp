/*
 * Puts the releases a job pins through useIndexListing and then works only on those it hands back.
 * When the index update went through and the pinned library is among them, one extra tool step
 * refreshes the library index, and that release alone is offered to useIndexListing again.
 */
#include "engine/flash/index_choice.h"

#include "engine/toolchain/kit.h"

std::vector<PinnedRelease> jobReleases(const FlashJob& job) {
    std::vector<PinnedRelease> releases = {pinnedCoreRelease(job.board)};
    if (job.network == Network::W5500) releases.push_back(pinnedLibraryRelease());
    return releases;
}

void chooseIndexes(const FlashJob& job, bool updated, const StepRunner& runStep, const LogSink& log) {
    const ToolFolders& folders = job.workspace.toolFolders;
    Result<std::vector<PinnedRelease>> unlisted = useIndexListing(folders, jobReleases(job), updated, log);
    if (unlisted.err) {
        log("The kit's board index could not be used: " + unlisted.err.text());
        return;
    }
    if (!updated) return;
    const PinnedRelease library = pinnedLibraryRelease();
    for (const PinnedRelease& r : unlisted.value) {
        // The match is on the index file, so a release listed in another index never triggers the
        // extra update.
        if (r.indexFile != library.indexFile) continue;
        StepOutput out;
        StepWatch watch;
        watch.output = &out;
        if (Error err = runStep({ToolStepKind::LibraryIndexUpdate, "Updating library index", {"lib", "update-index"}}, watch)) {
            log("The library index could not be updated (" + (out.firstErrorLine.empty() ? err.text() : out.firstErrorLine) + ")");
            return;
        }
        (void)useIndexListing(folders, {r}, true, log);
    }
}
