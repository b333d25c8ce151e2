#include "engine/toolchain/toolset.h"

#include "engine/toolchain/settings.h"

// The ESP32 core is a 3.3 release: esptool 5 (its decimal progress) and the
// ESP-IDF 5.5 base. The tool's version is the one whose behaviour the kit
// and its proof are written against.
const Toolset kToolset = {
    "1.5.1",
    {{
        {Board::Esp8266, "3.1.2"},
        {Board::Esp32, "3.3.0"},
    }},
    "Ethernet",
    "2.0.2",
};

const char* pinnedCoreVersion(Board board) {
    for (const PinnedCore& c : kToolset.cores)
        if (c.board == board) return c.version;
    return "";
}

std::string pinnedCoreRef(Board board) {
    return std::string(boardFacts(board).core) + "@" + pinnedCoreVersion(board);
}

std::string pinnedLibraryRef() { return std::string(kToolset.library) + "@" + kToolset.libraryVersion; }

PinnedRelease pinnedCoreRelease(Board board) {
    const std::string core = boardFacts(board).core;
    const size_t colon = core.find(':');
    const std::string& url = boardIndexUrl(board);
    return {url.substr(url.rfind('/') + 1), core.substr(0, colon), core.substr(colon + 1), pinnedCoreVersion(board)};
}

PinnedRelease pinnedLibraryRelease() { return {"library_index.json", "", kToolset.library, kToolset.libraryVersion}; }

std::vector<PinnedRelease> pinnedReleases() {
    std::vector<PinnedRelease> all;
    for (Board board : kBoards) all.push_back(pinnedCoreRelease(board));
    all.push_back(pinnedLibraryRelease());
    return all;
}
