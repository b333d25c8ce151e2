// The toolset every flash builds with, pinned: the command-line tool, each
// board's core and the Ethernet library, each at one version. Two PCs with
// the same settings build the same firmware, and an archive in the kit is
// found under the one name the pinned version gives it, whatever index the
// PC holds. Every install, download, check and digest reads its versions
// here; the console script's copy is held to this table by a test.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/firmware/boards.h"
#include "engine/toolchain/package_index.h"

struct PinnedCore {
    Board board;
    const char* version;  // of boardFacts(board).core
};

struct Toolset {
    const char* cliVersion;  // arduino-cli, fetched as its Windows 64-bit zip
    std::array<PinnedCore, 2> cores;
    const char* library;         // the W5500 builds' library
    const char* libraryVersion;
};

extern const Toolset kToolset;

// "3.1.2" for the ESP8266.
const char* pinnedCoreVersion(Board board);
// "esp8266:esp8266@3.1.2": the reference the tool installs and downloads by.
std::string pinnedCoreRef(Board board);
// "Ethernet@2.0.2"
std::string pinnedLibraryRef();

// The pinned core of the board as a release of the package index it comes
// from (the data folder's copy of the board's index address).
PinnedRelease pinnedCoreRelease(Board board);
// The pinned library as a release of library_index.json.
PinnedRelease pinnedLibraryRelease();
// Every pinned release: both cores, then the library.
std::vector<PinnedRelease> pinnedReleases();
