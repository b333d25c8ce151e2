// The kit proves itself before --prepare-kit calls it ready. From the kit
// alone, in a fresh data and user folder of its own and with the tool's
// network cut off (its proxy set to a closed loopback port), it installs
// each chosen core and the library, then compiles the sketch for each board
// with the default pins, WiFi only and W5500, as a site PC that never
// flashed would. A kit missing an archive fails here, at the office.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/log_sink.h"
#include "engine/firmware/boards.h"
#include "engine/job/workspace.h"
#include "platform/fs.h"

// Nothing listens on the discard port of the loopback address: every
// download the tool tries fails at once.
inline constexpr const char* kClosedProxy = "http://127.0.0.1:9";

// The file name of the archive a tool's error line names (the last element
// of the address it could not fetch, or a path ending in .zip, .tar.gz,
// .tar.bz2, .tar.xz or .tgz); "" when it names none.
std::string archiveNamedIn(std::string_view toolLine);

// Runs the check with the tool at cli in scratch (emptied first, removed
// after: it holds installed cores). The error names the step, the tool's
// first error line and, when that names one, the archive the kit lacks.
Error checkKit(const std::vector<Board>& boards, const Workspace& ws, const std::string& cli, const std::string& scratch,
               OutFile& logf, const LogSink& log);
