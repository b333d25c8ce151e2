#include "engine/toolchain/cause_line.h"

int causeRank(const ToolStep& step, std::string_view line) {
    for (const std::string& marker : step.failureMarkers)
        if (line.find(marker) != std::string_view::npos) return 2;
    // gcc and ld: "Korva_Tallybox_NodeMCU.ino:12:5: error: 'x' was not
    // declared in this scope", "fatal error: Ethernet.h: No such file".
    if (step.kind == ToolStepKind::Compile && line.find("error:") != std::string_view::npos) return 2;
    if (line.starts_with("Error") || line.starts_with("Failed uploading")) return 1;
    return 0;
}
