// The workspace directory beside the executable, and the unpacking of the
// embedded payload into it.
#pragma once

#include <string>

#include "common/error.h"
#include "engine/job/workspace.h"

// The executable's folder joined with the workspace folder name (the
// temporary directory stands in when the executable's path is unknown).
// Creates nothing, never fails.
std::string defaultExtractDir();

// Every path of the workspace at defaultExtractDir(), the tool's folders
// under the user's local application data or the ASCII root.
Workspace defaultWorkspace();

// The tool's folders on this PC for the workspace at dir: the user's local
// application data, its 8.3 form, the shared program data folder and the
// temporary folder, as the system names them, put to chooseToolRoot.
ToolFolders toolFoldersOnThisPc(const std::string& dir);

// The proxy the tool is to go through: this PC's system proxy, the one this
// program's own downloads use; "" for none, or when ARDUINO_NETWORK_PROXY is
// set already (the tool inherits it). Asks the system, which may take a
// moment where the proxy is found automatically: for the worker and the kit
// run only.
std::string toolProxyOnThisPc();

// Unpacks the whole embedded tree into defaultExtractDir(). value holds the
// workspace directory whether or not err is set.
Result<std::string> ensurePayload();

// Writes assets/korva.ico and assets/favicon.ico into the workspace;
// failures are ignored.
void ensureStartupAssets();

// The pieces of the three above, with the executable's path and the
// workspace directory passed in.

// The workspace directory for an executable at exePath; tempDir takes the
// executable folder's place when exePath carries an error.
std::string extractDirFor(const Result<std::string>& exePath, const std::string& tempDir);

// Unpacks the tree below kPayloadRoot into dir: directories created (0755),
// every file written again (0644), in walk order. The first failure stops
// the unpacking and is returned; what was written before it stays.
Error ensurePayloadInto(const std::string& dir);

// Writes assets/korva.ico, then assets/favicon.ico, into dir, ignoring every
// failure.
void ensureStartupAssetsInto(const std::string& dir);
