/*
 * Holds the front end's paths, empty until prepareFrontEnd() sets extractDir and then builds both
 * file paths on it.
 */
#include "launcher/front_end_state.h"

#include "common/path.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"

std::string extractDir;
std::string logPath;
std::string statusPath;

void prepareFrontEnd() {
    extractDir = defaultExtractDir();
    ensureStartupAssets();
    logPath = joinPath({extractDir, kLogFileName});
    statusPath = joinPath({extractDir, kStatusFileName});
}
