// The kit: the tool's downloads folder inside the workspace, holding the
// archives of every core and library the tool fetched and, in its index
// folder, copies of the index files that list them. The tool installs an
// archive it finds in its downloads folder without fetching it, but only
// through an index that lists it; so the program folder, carried to a PC
// that never flashed, installs from the kit offline once the kit's index
// copies are in that PC's data folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/log_sink.h"
#include "engine/toolchain/package_index.h"
#include "engine/toolchain/tool_folders.h"

// The kit's folder of index copies.
std::string kitIndexDir(const ToolFolders& folders);

// Whether a file of the data folder's top level is an index file the tool
// reads (package_index.json, package_esp32_index.json, library_index.json,
// their .sig files).
bool isIndexFileName(const std::string& name);

// Copies into the data folder each index file of the kit that the data
// folder lacks (an index the PC has is newer than the kit's, or the same);
// logs how many were copied, when any.
Error seedIndexFromKit(const ToolFolders& folders, const LogSink& log);

// Keeps copies of the data folder's index files in the kit, rewriting only
// those that differ. An index that is to list one of the releases but does
// not (a fresh one that has lost it) leaves the kit's copy as it is. Each
// copy is written whole under a temporary name and renamed into place, so a
// kit never holds half an index.
Error keepIndexInKit(const ToolFolders& folders, const std::vector<PinnedRelease>& releases);

// After the index update, for each release a flash needs: the data
// folder's copy of its index stays when it lists the release; otherwise the
// kit's copy, when that lists it, takes its place for this flash and the
// next index update (the PC's own is kept aside as <name>.before-kit). One
// log line per release says which index was used (none when neither has
// the index: the tool fetches a missing one itself); updated tells whether
// the update succeeded. The value: the releases that this PC's index does
// not list, nor the kit's.
Result<std::vector<PinnedRelease>> useIndexListing(const ToolFolders& folders, const std::vector<PinnedRelease>& releases,
                                                   bool updated, const LogSink& log);

// The bytes of all files below path (0 when it does not exist).
uint64_t folderSize(const std::string& path);
