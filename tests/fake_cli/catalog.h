// What the fake command-line tool finds on "the internet": the index files
// the real tool reads, in their real shape (JSON, the fields the tool
// relies on), listing several releases of each core and library, and the
// archives they name, each with its size and SHA-256 as the index gives
// them. Shared by the fake tool (which serves and reads these) and the tests
// (which put older or newer indexes on a PC, or break the kit's archives).
#pragma once

#include <string>
#include <vector>

// One archive for the Windows 64-bit host.
struct FakeArchive {
    std::string fileName;  // as the index names it: "esp32-3.3.0.zip"
    std::string url;
    std::string bytes;     // what downloading it gives
};

struct FakeToolRelease {
    std::string packager, name, version;
    FakeArchive archive;
};

struct FakePlatformRelease {
    std::string packager, architecture, version;
    FakeArchive archive;
    std::vector<FakeToolRelease> tools;  // its tool dependencies
};

struct FakeLibraryRelease {
    std::string name, version;
    FakeArchive archive;
};

// The built-in tools the real tool installs into a data folder that lacks
// them before it runs any command (package "builtin" of package_index.json).
const std::vector<FakeToolRelease>& fakeBuiltinTools();
// Every platform release of every index, oldest first per platform.
const std::vector<FakePlatformRelease>& fakePlatforms();
// Every library release, oldest first.
const std::vector<FakeLibraryRelease>& fakeLibraries();

// The index files, by the name the tool keeps them under in its data folder,
// and the address it fetches each from.
struct FakeIndex {
    std::string fileName;  // "package_esp32_index.json"
    std::string url;
};
// package_index.json and library_index.json (the tool's own), then the two
// board indexes.
const std::vector<FakeIndex>& fakeIndexes();

// The index file's text as it is online today. keep, when given, decides
// which releases it lists (an index fetched long ago lacks the newer ones):
// a platform or library release is listed when keep(id, version) holds, id
// being "esp32:esp32" or "Ethernet".
using FakeReleaseFilter = bool (*)(const std::string& id, const std::string& version);
std::string fakeIndexText(const std::string& fileName, FakeReleaseFilter keep = nullptr);
