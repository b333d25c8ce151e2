// Runs one tool step of the flash worker: starts the command-line tool
// hidden, copies every line it prints on standard output and standard error
// into the job log as the line arrives, turns write progress into "Writing
// N%" status messages (from whole lines and from every piece of a line that
// a CR ends, as it arrives), and reports whether the step succeeded. A line
// that is not UTF-8 is read in the ANSI code page (tool_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/log_sink.h"
#include "common/status_sink.h"
#include "engine/toolchain/tool_step.h"
#include "platform/fs.h"
#include "platform/process.h"

// Runs exe with the step's arguments. The status says the step's label
// while it runs ("Writing 0%" for an upload), then each write figure the
// tool prints. No error when the tool exited with code 0 and printed none of
// the step's failure markers; otherwise "<label> failed: <cause>", the cause
// being the pipe, start or wait failure, "exit status N", or, for a tool
// that exited with 0, the first output line (of either stream) that holds
// one of the markers, as it was printed. A step that failed with one of its
// retry markers in its output runs once more, after a log line saying why;
// the second run's result is the step's. logf is the open job log, which
// the call neither opens nor closes. env is added to the environment the
// tool inherits.
Error runCmd(OutFile& logf, const LogSink& log, const StatusSink& status, const ToolStep& step, const std::string& exe,
             const std::vector<EnvVar>& env = {});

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
