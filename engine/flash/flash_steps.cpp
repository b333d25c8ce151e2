/*
 * Builds the list of Arduino CLI commands for a job without running any of them. The order
 * matters: each step relies on what the earlier ones fetched, installed or built. A step also
 * carries the output texts that mark its failure or call for another try.
 */
#include "engine/flash/flash_steps.h"

#include "engine/toolchain/toolset.h"

// Both texts are needed, as neither contains the other.
const std::vector<std::string> kUploadFailureMarkers = {"A fatal esptool.py error occurred",
                                                        "A fatal error occurred"};

const std::vector<std::string> kHeldFileMarkers = {"Access is denied", "moving extracted archive",
                                                  "unable to rename"};

std::vector<ToolStep> toolSteps(const FlashJob& job, const std::string& indexList) {
    const BoardFacts& board = boardFacts(job.board);
    // Below the ASCII root the compile reads a copy of the sketch and builds
    // in the root's build folder, which the upload then takes the image from.
    const ToolFolders& folders = job.workspace.toolFolders;
    const std::string& sketch = folders.sketchCopy.empty() ? job.workspace.sketchDir : folders.sketchCopy;
    // These stay empty without a build folder, and the inserts below then add nothing. Otherwise
    // both name the same folder, so the upload finds what the compile built.
    std::vector<std::string> buildPath, inputDir;
    if (!folders.buildPath.empty()) {
        buildPath = {"--build-path", folders.buildPath};
        inputDir = {"--input-dir", folders.buildPath};
    }
    std::vector<ToolStep> steps;
    steps.push_back({ToolStepKind::IndexUpdate,
                     "Preparing Arduino core",
                     {"core", "update-index", "--additional-urls", indexList}});
    // The empty fourth member keeps the place of the failure markers, which only the upload fills,
    // so that kHeldFileMarkers lands in the fifth.
    steps.push_back({ToolStepKind::CoreInstall,
                     "Installing board core",
                     {"core", "install", pinnedCoreRef(job.board), "--additional-urls", indexList},
                     {},
                     kHeldFileMarkers});
    // A W5500 build thus has five steps, any other four.
    if (job.network == Network::W5500)
        steps.push_back({ToolStepKind::LibraryInstall,
                         "Installing Ethernet library",
                         {"lib", "install", pinnedLibraryRef()},
                         {},
                         kHeldFileMarkers});
    ToolStep compile{ToolStepKind::Compile, "Compiling firmware", {"compile", "--fqbn", board.fqbn}, {}, kHeldFileMarkers};
    compile.args.insert(compile.args.end(), buildPath.begin(), buildPath.end());
    compile.args.insert(compile.args.end(), {sketch, "--additional-urls", indexList});
    steps.push_back(compile);
    // Gets no held-file markers, unlike the install and compile steps.
    ToolStep upload{ToolStepKind::Upload, "Uploading firmware", {"upload", "-p", job.port, "--fqbn", board.fqbn},
                    kUploadFailureMarkers};
    upload.args.insert(upload.args.end(), inputDir.begin(), inputDir.end());
    upload.args.insert(upload.args.end(), {sketch, "--additional-urls", indexList});
    steps.push_back(upload);
    return steps;
}
