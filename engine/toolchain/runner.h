// Runs one tool step of the flash worker: starts the command-line tool
// hidden, copies every line it prints on standard output and standard error
// into the job log as the line arrives, turns write progress into "Writing
// N%" status messages (from whole lines and from every piece of a line that
// a CR ends, as it arrives), and reports whether the step succeeded. A line
// that is not UTF-8 is read in the ANSI code page (tool_text.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/log_sink.h"
#include "common/status_sink.h"
#include "engine/toolchain/cancel.h"
#include "engine/toolchain/tool_step.h"
#include "platform/fs.h"
#include "platform/process.h"

// What a step printed that its caller may quote.
struct StepOutput {
    // The first line on standard error that is not blank, terminal escape
    // sequences left out: the tool's first error or warning.
    std::string firstErrorLine;
};

// What a caller follows of a running step besides the log and the status.
struct StepWatch {
    // Asked at least every kCancelPollMs while the tool runs; when it says
    // yes, the tool and everything it started are ended and the step ends
    // with cancelledError().
    CancelCheck cancelled;
    // Every output line of either stream as the log gets it, one call at a
    // time, in the order the lines are logged.
    std::function<void(std::string_view line)> onLine;
    // When given, receives what the step printed for its caller to quote.
    StepOutput* output = nullptr;
};

// The runner of one tool step, as the pipeline hands it to the parts that
// run steps of their own (the upload's second chance, the index choice).
using StepRunner = std::function<Error(const ToolStep& step, const StepWatch& watch)>;

// Runs exe with the step's arguments. The status says the step's label
// while it runs ("Writing 0%" for an upload), then each write figure the
// tool prints. No error when the tool exited with code 0 and printed none of
// the step's failure markers; otherwise "<label> failed: <cause>", the cause
// being the pipe, start or wait failure, or for a tool that failed the line
// of its output that says why (cause_line.h: for a tool that exited with 0,
// the first line of either stream that holds one of the markers), without
// escape codes, and "exit status N" when it printed none. A step that failed
// with one of its retry markers in its output runs once more, after a log
// line saying why; the second run's result is the step's. Output lines that
// are not UTF-8 are read in the ANSI code page (tool_text.h). logf is the
// open job log, which the call neither opens nor closes. env is added to the
// environment the tool inherits.
Error runCmd(OutFile& logf, const LogSink& log, const StatusSink& status, const ToolStep& step, const std::string& exe,
             const std::vector<EnvVar>& env = {}, const StepWatch& watch = {});

// "Writing " + digits + "%" when the text reports write progress (it holds
// "writing" in any case, and digits stand before its last "%", blanks and
// tabs between them allowed); else the empty text. A figure with decimals
// gives its whole part ("3.5%" is "Writing 3%"). Terminal escape sequences
// are left out before the text is looked at.
std::string extractWritingPercent(std::string_view line);

// text without its terminal escape sequences: ESC [ with its parameter,
// intermediate and final bytes; any other ESC with its intermediate bytes
// and the one character after them.
std::string withoutEscapes(std::string_view text);

// "exit status N": N in decimal below 65536, else "0x" and lower-case hex.
std::string exitStatusText(uint32_t code);
