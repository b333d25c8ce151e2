// The workspace directory, beside the executable or where
// workspace_place.h moves it, and the unpacking of the embedded payload into
// it.
#pragma once

#include <string>

#include "common/error.h"
#include "engine/job/workspace.h"
#include "launcher/workspace_place.h"

// The workspace for this executable on this PC, from what the system says
// (workspace_place.h). Makes the workspace folder beside the executable
// when it can be written there; never fails.
WorkspacePlace defaultWorkspacePlace();

// defaultWorkspacePlace().dir.
std::string defaultExtractDir();

// Every path of the workspace at defaultExtractDir(), the tool's folders
// under the user's local application data or the ASCII root, the tool and
// the kit carried beside the executable used where they are
// (withCarriedFolders), and why the workspace is not beside the executable
// in placeNote.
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

// A workspace moved away from the executable still uses the tool and the
// kit that were carried with the program in the folder beside it (copied to
// a stick, a share or a deep folder after --prepare-kit): the tool there when
// it is there, and that kit when there is one or when the folder is only too
// deep (place.kitBesideExe). Reading them needs nothing of what moved the
// workspace.
Workspace withCarriedFolders(Workspace ws, const WorkspacePlace& place);

// Unpacks the whole embedded tree into defaultExtractDir(). value holds the
// workspace directory whether or not err is set.
Result<std::string> ensurePayload();

// Writes assets/korva.ico and assets/favicon.ico into the workspace;
// failures are ignored.
void ensureStartupAssets();

// The pieces of the above, with the workspace directory passed in.

// Unpacks the tree below kPayloadRoot into dir: directories created (0755),
// every file written again (0644), in walk order. The first failure stops
// the unpacking and is returned; what was written before it stays.
Error ensurePayloadInto(const std::string& dir);

// Writes assets/korva.ico, then assets/favicon.ico, into dir, ignoring every
// failure.
void ensureStartupAssetsInto(const std::string& dir);
