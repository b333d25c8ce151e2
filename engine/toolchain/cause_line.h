// The line of a failed tool step's output that says why it failed, which
// ends the step's error message instead of "exit status N": for the upload
// esptool's fatal line (the step's failure markers), for the compile the
// compiler's first "error:" line, and for any step, failing those, the
// tool's own error line ("Error during install: ...", "Error updating
// index: ...", "Failed uploading: ...").
#pragma once

#include <string_view>

#include "engine/toolchain/tool_step.h"

// 2: the best kind of cause line for the step; 1: the tool's own error
// line; 0: no cause. line is without its terminal escape codes.
int causeRank(const ToolStep& step, std::string_view line);
