// One command of the Arduino command-line tool, as the worker and the kit run
// it: what kind of step it is, the label the operator sees, its arguments,
// the output that fails it even when the tool exits with 0, and the output
// of a failure that is worth one more run.
#pragma once

#include <string>
#include <vector>

enum class ToolStepKind {
    IndexUpdate,      // core update-index
    LibraryIndexUpdate,  // lib update-index
    CoreInstall,      // core install
    LibraryInstall,   // lib install
    Compile,          // compile
    Upload,           // upload
    CoreDownload,     // core download (the kit)
    LibraryDownload,  // lib download (the kit)
};

struct ToolStep {
    ToolStepKind kind;
    std::string label;              // "Compiling firmware": the status while it runs, the head of its error
    std::vector<std::string> args;  // after the tool's path, each one argument
    std::vector<std::string> failureMarkers = {};
    // A failed step whose output holds one of these runs once more.
    std::vector<std::string> retryMarkers = {};
};
