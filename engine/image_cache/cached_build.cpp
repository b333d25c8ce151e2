#include "engine/image_cache/cached_build.h"

#include <cstring>
#include <vector>

#include "common/path.h"

namespace {

// Inserts the option and its value after the "--fqbn" option's value, so
// that the sketch folder stays the last positional argument.
void addOption(ToolStep& step, const std::string& option, const std::string& value) {
    std::vector<std::string>& args = step.args;
    size_t at = 1;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--fqbn") at = i + 2;
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), {option, value});
}

bool isStep(const ToolStep& step, const char* command) { return !step.args.empty() && step.args[0] == command; }

}  // namespace

CachedBuild::CachedBuild(const FlashConfig& cfg, const ToolFolders& folders, const LogSink& log)
    : cfg_(cfg),
      folders_(folders),
      log_(log),
      cache_(joinPath({cfg.WorkDir, kImageCacheFolder}), kImageCacheEntries) {}

void CachedBuild::notUsed(const std::string& why) { log_("Firmware cache not used: " + why); }

bool CachedBuild::shouldRun(ToolStep& step) {
    if (isStep(step, "upload")) {
        if (!imageDir_.empty()) addOption(step, "--input-dir", imageDir_);
        return true;
    }
    if (!isStep(step, "compile")) return true;

    const BoardTarget target = boardTarget(cfg_.Board);
    FirmwareInputs inputs;
    inputs.sketchDir = joinPath({cfg_.WorkDir, "firmware", "Korva_Tallybox_NodeMCU"});
    inputs.fqbn = target.fqbn;
    inputs.core = target.core;
    Result<std::string> coreVersion = installedCoreVersion(folders_.data, target.core);
    if (coreVersion.err) {
        notUsed(coreVersion.err.text());
        return true;
    }
    inputs.coreVersion = coreVersion.value;
    if (cfg_.LAN == "w5500") {
        Result<std::string> libVersion = installedLibraryVersion(folders_.user, "Ethernet");
        if (libVersion.err) {
            notUsed(libVersion.err.text());
            return true;
        }
        inputs.library = "Ethernet";
        inputs.libraryVersion = libVersion.value;
    }
    Result<std::string> recipe = firmwareRecipe(inputs);
    Result<std::string> digest = recipe.err ? Result<std::string>{} : firmwareDigest(recipe.value);
    if (recipe.err || digest.err) {
        notUsed((recipe.err ? recipe.err : digest.err).text());
        return true;
    }
    // The longest image file the cores write: <sketch>.ino.bootloader.bin.
    const size_t longest = cache_.longestImagePath(std::strlen("Korva_Tallybox_NodeMCU.ino.bootloader.bin"));
    if (longest > kLongestToolPath) {
        notUsed("the program's folder is too deep for the upload tool (image paths of " + std::to_string(longest) +
                " characters)");
        return true;
    }
    recipe_ = recipe.value;
    digest_ = digest.value;

    if (std::string entry = cache_.find(digest_); !entry.empty()) {
        writeStatus(cfg_.StatusPath, "running", kUsingBuiltFirmware, 0);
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
    if (!isStep(step, "compile") || buildDir_.empty()) return;
    Result<std::string> entry = cache_.keepBuild(digest_, recipe_);
    if (entry.err) {
        log_("The firmware could not be kept for the next unit: " + entry.err.text());
        imageDir_ = buildDir_;
    } else {
        imageDir_ = entry.value;
    }
    buildDir_.clear();
}
