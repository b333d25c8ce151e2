#include "engine/toolchain/cause_line.h"

int causeRank(const ToolStep& step, std::string_view line) {
    for (const std::string& marker : step.failureMarkers)
        if (line.find(marker) != std::string_view::npos) return kCauseMarked;
    // gcc and ld: "Korva_Tallybox_NodeMCU.ino:12:5: error: 'x' was not
    // declared in this scope", "fatal error: Ethernet.h: No such file".
    if (step.kind == ToolStepKind::Compile && line.find("error:") != std::string_view::npos) return kCauseMarked;
    if (line.starts_with("Error initializing instance:")) return kCauseWarning;
    if (line.starts_with("Error") || line.starts_with("Failed uploading") ||
        line.starts_with("Some indexes could not be updated"))
        return kCauseToolError;
    return 0;
}
