/*
 * Looks the versions up anew at each call, so the result reflects the moment it is made; library
 * stays empty unless the job's network is W5500.
 */
#include "engine/flash/record_versions.h"

#include "engine/toolchain/installed_versions.h"
#include "engine/toolchain/provision.h"
#include "engine/toolchain/toolset.h"

RecordVersions recordVersions(const FlashJob& job) {
    RecordVersions v;
    const ToolFolders& folders = job.workspace.toolFolders;
    v.tool = installedCliVersion(job.workspace);
    v.core = installedCoreVersion(folders.data, boardFacts(job.board).core).value;
    if (job.network == Network::W5500) v.library = installedLibraryVersion(folders.user, kToolset.library).value;
    return v;
}
