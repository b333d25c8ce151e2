// The line of a failed tool step's output that says why it failed, which
// ends the step's error message instead of "exit status N": for the upload
// esptool's fatal line (the step's failure markers), for the compile the
// compiler's first "error:" line, and for any step, failing those, the
// tool's own error line ("Error during install: ...", "Failed uploading:
// ...", "Some indexes could not be updated."). The tool's warnings about
// its instance ("Error initializing instance: ..."), which it prints before
// any command when an index or a built-in tool is missing, count only when
// nothing better was printed: the error it ends with comes after them.
#pragma once

#include <string_view>

#include "engine/toolchain/tool_step.h"

inline constexpr int kCauseMarked = 3;     // a failure marker or a compiler error
inline constexpr int kCauseToolError = 2;  // the tool's own error line
inline constexpr int kCauseWarning = 1;    // the tool's warning about its instance

// How well line says why the step failed: one of the ranks above, or 0 for
// no cause. line is without its terminal escape codes.
int causeRank(const ToolStep& step, std::string_view line);
