#include "engine/flash/flash_steps.h"

const std::vector<std::string> kUploadFailureMarkers = {"A fatal esptool.py error occurred",
                                                        "A fatal error occurred"};

const std::vector<std::string> kHeldFileMarkers = {"Access is denied", "moving extracted archive",
                                                  "unable to rename"};

std::vector<ToolStep> toolSteps(const FlashJob& job, const std::string& indexList) {
    const BoardFacts& board = boardFacts(job.board);
    const std::string& sketch = job.workspace.sketchDir;
    std::vector<ToolStep> steps;
    steps.push_back({ToolStepKind::IndexUpdate,
                     "Preparing Arduino core",
                     {"core", "update-index", "--additional-urls", indexList}});
    steps.push_back({ToolStepKind::CoreInstall,
                     "Installing board core",
                     {"core", "install", board.core, "--additional-urls", indexList},
                     {},
                     kHeldFileMarkers});
    if (job.network == Network::W5500)
        steps.push_back({ToolStepKind::LibraryInstall,
                         "Installing Ethernet library",
                         {"lib", "install", "Ethernet"},
                         {},
                         kHeldFileMarkers});
    steps.push_back({ToolStepKind::Compile,
                     "Compiling firmware",
                     {"compile", "--fqbn", board.fqbn, sketch, "--additional-urls", indexList},
                     {},
                     kHeldFileMarkers});
    steps.push_back({ToolStepKind::Upload,
                     "Uploading firmware",
                     {"upload", "-p", job.port, "--fqbn", board.fqbn, sketch, "--additional-urls", indexList},
                     kUploadFailureMarkers});
    return steps;
}
