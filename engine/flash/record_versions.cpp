#include "engine/flash/record_versions.h"

#include "engine/image_cache/firmware_digest.h"

RecordVersions recordVersions(const FlashJob& job) {
    RecordVersions v;
    const ToolFolders& folders = job.workspace.toolFolders;
    v.core = installedCoreVersion(folders.data, boardFacts(job.board).core).value;
    if (job.network == Network::W5500) v.library = installedLibraryVersion(folders.user, "Ethernet").value;
    return v;
}
