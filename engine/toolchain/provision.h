// Makes sure the Arduino command-line tool is in the workspace's tools
// folder, downloading, checking and unpacking it on first use.
#pragma once

#include <string>

#include "common/error.h"
#include "common/log_sink.h"
#include "engine/toolchain/settings.h"
#include "engine/job/workspace.h"
#include "platform/http.h"

// Path of the workspace's tools/arduino-cli.exe, fetched at the pinned
// release when missing, or when the release recorded beside it is another.
// On error the path is empty.
Result<std::string> ensureArduinoCLI(const Workspace& ws, const LogSink& log);

// HTTPS GET of url into the file out, streamed; redirects followed; a final
// status outside 200..299 is "download failed: <code> <reason>".
Error downloadFile(const std::string& url, const std::string& out, const LogSink& log);

// "download failed: <code> <reason>" for a final status outside 200..299;
// no error for a success.
Error downloadStatusError(const HttpStatus& status);

// Unpacks the zip archive into dest; refuses entries that would land outside.
Error unzipFile(const std::string& zipPath, const std::string& dest, const LogSink& log);

// tools/arduino-cli.version: the release this program fetched the tool as,
// written once the tool is unpacked whole.
std::string cliStampPath(const Workspace& ws);
// The release recorded there; empty when none is (a tool put in by hand).
std::string installedCliVersion(const Workspace& ws);

// ensureArduinoCLI with the given settings instead of toolSettings() (tests
// point them at a local server).
Result<std::string> provisionArduinoCLI(const Workspace& ws, const LogSink& log, const ToolSettings& settings);
