#include "engine/image_cache/cached_build.h"

#include <cstring>
#include <vector>

#include "engine/toolchain/provision.h"
#include "engine/toolchain/toolset.h"

namespace {

// Inserts the option and its value after the "--fqbn" option's value, so
// that the sketch folder stays the last positional argument; an option the
// step has already gets the value instead.
void addOption(ToolStep& step, const std::string& option, const std::string& value) {
    std::vector<std::string>& args = step.args;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != option) continue;
        args[i + 1] = value;
        return;
    }
    size_t at = 1;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--fqbn") at = i + 2;
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), {option, value});
}

}  // namespace

CachedBuild::CachedBuild(const FlashJob& job, const LogSink& log, const StatusSink& status)
    : job_(job), log_(log), status_(status), cache_(job.workspace.cacheDir, kImageCacheEntries) {}

void CachedBuild::notUsed(const std::string& why) { log_("Firmware cache not used: " + why); }

bool CachedBuild::shouldRun(ToolStep& step) {
    if (step.kind == ToolStepKind::Upload) {
        if (!imageDir_.empty()) addOption(step, "--input-dir", imageDir_);
        return true;
    }
    if (step.kind != ToolStepKind::Compile) return true;

    const BoardFacts& board = boardFacts(job_.board);
    const ToolFolders& folders = job_.workspace.toolFolders;
    FirmwareInputs inputs;
    inputs.sketchDir = job_.workspace.sketchDir;
    // A tool put in by hand has no recorded release: its images are kept
    // apart from those of the pinned one.
    inputs.cliVersion = installedCliVersion(job_.workspace);
    if (inputs.cliVersion.empty()) inputs.cliVersion = "unrecorded";
    inputs.fqbn = board.fqbn;
    inputs.core = board.core;
    Result<std::string> coreVersion = installedCoreVersion(folders.data, board.core);
    if (coreVersion.err) {
        notUsed(coreVersion.err.text());
        return true;
    }
    inputs.coreVersion = coreVersion.value;
    if (job_.network == Network::W5500) {
        Result<std::string> libVersion = installedLibraryVersion(folders.user, kToolset.library);
        if (libVersion.err) {
            notUsed(libVersion.err.text());
            return true;
        }
        inputs.library = kToolset.library;
        inputs.libraryVersion = libVersion.value;
    }
    Result<std::string> recipe = firmwareRecipe(inputs);
    Result<std::string> digest = recipe.err ? Result<std::string>{} : firmwareDigest(recipe.value);
    if (recipe.err || digest.err) {
        notUsed((recipe.err ? recipe.err : digest.err).text());
        return true;
    }
    // The longest image file the cores write: <sketch>.ino.bootloader.bin.
    const size_t longest = cache_.longestImagePath(std::strlen(kSketchName) + std::strlen(".ino.bootloader.bin"));
    if (longest > kLongestToolPath) {
        notUsed("the program's folder is too deep for the upload tool (image paths of " + std::to_string(longest) +
                " characters)");
        return true;
    }
    recipe_ = recipe.value;
    digest_ = digest.value;

    if (std::string entry = cache_.find(digest_); !entry.empty()) {
        status_("running", kUsingBuiltFirmware, 0);
        log_(kUsingBuiltFirmware);
        imageDir_ = entry;
        return false;
    }
    Result<std::string> build = cache_.startBuild(digest_);
    if (build.err) {
        notUsed(build.err.text());
        return true;
    }
    buildDir_ = build.value;
    addOption(step, "--output-dir", buildDir_);
    return true;
}

void CachedBuild::stepDone(const ToolStep& step) {
    if (step.kind != ToolStepKind::Compile || buildDir_.empty()) return;
    // An entry that cannot be kept (no image in the build folder, a rename
    // refused) is no place to upload from: the upload then takes what the
    // compile built from the tool's own build folder, as without the cache.
    Result<std::string> entry = cache_.keepBuild(digest_, recipe_);
    if (entry.err)
        log_("The firmware could not be kept for the next unit: " + entry.err.text() +
             "; it is uploaded from the tool's own build folder");
    else
        imageDir_ = entry.value;
    buildDir_.clear();
}
