/*
 * Picks the mode from the first argument, matched exactly; no match leaves the defaults, the front
 * end.
 */
#include "launcher/run_mode.h"

RunMode chooseRunMode(const std::vector<std::string>& args) {
    RunMode mode;
    // The flag without a job file falls through to the front end.
    if (args.size() >= 3 && args[1] == "--flash-worker") {
        mode.worker = true;
        mode.jobFile = args[2];
    } else if (args.size() >= 2 && args[1] == "--prepare-kit") {
        mode.prepareKit = true;
        if (args.size() >= 3) mode.kitChoice = args[2];
    }
    return mode;
}
