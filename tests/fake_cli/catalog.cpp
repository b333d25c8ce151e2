/*
 * Holds a fixed catalog of made-up tool, platform and library releases and writes the index files
 * that describe them. Small builders fill the tables, and fakeIndexText picks an index by file
 * name and renders it as JSON from those same tables, so the addresses, sizes and checksums in an
 * index agree with the archives' bytes. An optional filter leaves out platform or library
 * releases. The tables are built on first use and shared by reference.
 */
#include "catalog.h"

#include <nlohmann/json.hpp>

#include "platform/sha256.h"

namespace {

using nlohmann::json;

// The bytes are a line of plain text made from the file name alone, so different file names give
// different checksums. Ethernet-2.0.1.zip gets 13 + 18 + 1 = 32 bytes. `host` may include a path.
FakeArchive archive(const std::string& fileName, const std::string& host) {
    return {fileName, "https://" + host + "/" + fileName, "fake archive " + fileName + "\n"};
}

// The file name is passed in full because it does not follow from the version: python3 is
// 3.7.2-post1 here but 3.7.2.post1 in its file name.
FakeToolRelease tool(const std::string& packager, const std::string& name, const std::string& version,
                     const std::string& fileName, const std::string& host) {
    return {packager, name, version, archive(fileName, host)};
}

// The ESP8266 core's compiler and Python, the ESP32 core's compiler and
// esptool, as the releases name them (names and versions of the model, in
// the makers' style).
std::vector<FakeToolRelease> esp8266Tools() {
    return {tool("esp8266", "xtensa-lx106-elf-gcc", "3.1.0-gcc10.3-e5f9fec",
                 "x86_64-w64-mingw32.xtensa-lx106-elf-e5f9fec.220621.zip", "github.com/earlephilhower"),
            tool("esp8266", "python3", "3.7.2-post1", "python3-3.7.2.post1-embed-win32v2a.zip",
                 "github.com/earlephilhower")};
}

std::vector<FakeToolRelease> esp32Tools(const std::string& gcc, const std::string& esptool) {
    return {tool("esp32", "esp-x32", gcc, "xtensa-esp-elf-" + gcc + "-x86_64-w64-mingw32.zip", "github.com/espressif"),
            tool("esp32", "esptool_py", esptool, "esptool-v" + esptool + "-windows-amd64.zip", "github.com/espressif")};
}

FakePlatformRelease platform(const std::string& packager, const std::string& arch, const std::string& version,
                             const std::string& host, std::vector<FakeToolRelease> tools) {
    return {packager, arch, version, archive(arch + "-" + version + ".zip", host), std::move(tools)};
}

// The size is written as a string, "32" and not 32, and the checksum carries its algorithm as a
// prefix.
json archiveFields(const FakeArchive& a) {
    Result<std::string> digest = sha256Bytes(a.bytes);
    return {{"url", a.url},
            {"archiveFileName", a.fileName},
            {"checksum", "SHA-256:" + digest.value},
            {"size", std::to_string(a.bytes.size())}};
}

json toolEntry(const FakeToolRelease& t) {
    json system = archiveFields(t.archive);
    system["host"] = "x86_64-mingw32";
    // json::array keeps `systems` a list although it has one element.
    return {{"name", t.name}, {"version", t.version}, {"systems", json::array({system})}};
}

std::string packageIndex(const std::string& packageName, const std::vector<FakeToolRelease>& looseTools,
                         FakeReleaseFilter keep) {
    json platforms = json::array();
    json tools = json::array();
    // Loose tools are listed whatever the filter says; it is asked only about platforms.
    for (const FakeToolRelease& t : looseTools) tools.push_back(toolEntry(t));
    for (const FakePlatformRelease& p : fakePlatforms()) {
        if (p.packager != packageName) continue;
        // An empty filter keeps everything. Skipping here, before the tools are looked at, also
        // keeps out a tool that only skipped releases need.
        if (keep && !keep(p.packager + ":" + p.architecture, p.version)) continue;
        json deps = json::array();
        for (const FakeToolRelease& t : p.tools) {
            deps.push_back({{"packager", t.packager}, {"name", t.name}, {"version", t.version}});
            bool listed = false;
            // Releases share tools, and each name and version is to be listed once. Unfiltered,
            // the three esp32 releases have six dependencies but five tools, as 3.3.0 and 3.3.1
            // use the same esp-x32. The dependency itself is recorded for each release regardless.
            for (const json& have : tools) listed |= have["name"] == t.name && have["version"] == t.version;
            if (!listed) tools.push_back(toolEntry(t));
        }
        json entry = archiveFields(p.archive);
        entry["name"] = p.architecture;
        entry["architecture"] = p.architecture;
        entry["version"] = p.version;
        entry["toolsDependencies"] = deps;
        platforms.push_back(entry);
    }
    json package = {{"name", packageName}, {"maintainer", packageName}, {"platforms", platforms}, {"tools", tools}};
    // The braces around a key and its value make an object, json::array a list of one package.
    // Keys are dumped in sorted order, so the same tables and filter give the same text.
    return json({{"packages", json::array({package})}}).dump(2) + "\n";
}

std::string libraryIndex(FakeReleaseFilter keep) {
    json libraries = json::array();
    for (const FakeLibraryRelease& l : fakeLibraries()) {
        // Libraries are put to the filter by bare name, "Ethernet", platforms as "esp32:esp32".
        if (keep && !keep(l.name, l.version)) continue;
        json entry = archiveFields(l.archive);
        entry["name"] = l.name;
        entry["version"] = l.version;
        libraries.push_back(entry);
    }
    return json({{"libraries", libraries}}).dump(2) + "\n";
}

}  // namespace

const std::vector<FakeToolRelease>& fakeBuiltinTools() {
    // Initialized once, on the first call, so the reference stays valid for later callers and does
    // not depend on the order in which globals are set up.
    static const std::vector<FakeToolRelease> all = {
        tool("builtin", "ctags", "5.8-arduino11", "ctags-5.8-arduino11-pm-x86_64-w64-mingw32.zip", "downloads.arduino.cc/tools"),
        tool("builtin", "serial-discovery", "1.4.1", "serial-discovery_v1.4.1_Windows_64bit.zip", "downloads.arduino.cc/discovery"),
        tool("builtin", "mdns-discovery", "1.0.9", "mdns-discovery_v1.0.9_Windows_64bit.zip", "downloads.arduino.cc/discovery"),
    };
    return all;
}

const std::vector<FakePlatformRelease>& fakePlatforms() {
    // The steps between versions differ on purpose-relevant points: 3.1.1 to 3.1.2 changes no
    // tool, 3.3.0 to 3.3.1 only esptool_py, and 3.0.7 to 3.3.0 both tools.
    static const std::vector<FakePlatformRelease> all = {
        platform("esp8266", "esp8266", "3.1.1", "github.com/esp8266", esp8266Tools()),
        platform("esp8266", "esp8266", "3.1.2", "github.com/esp8266", esp8266Tools()),
        platform("esp32", "esp32", "3.0.7", "github.com/espressif", esp32Tools("13.2.0_20240530", "4.6")),
        platform("esp32", "esp32", "3.3.0", "github.com/espressif", esp32Tools("14.2.0_20241119", "5.0.0")),
        platform("esp32", "esp32", "3.3.1", "github.com/espressif", esp32Tools("14.2.0_20241119", "5.1.0")),
    };
    return all;
}

const std::vector<FakeLibraryRelease>& fakeLibraries() {
    static const std::vector<FakeLibraryRelease> all = {
        {"Ethernet", "2.0.1", archive("Ethernet-2.0.1.zip", "downloads.arduino.cc/libraries")},
        {"Ethernet", "2.0.2", archive("Ethernet-2.0.2.zip", "downloads.arduino.cc/libraries")},
    };
    return all;
}

const std::vector<FakeIndex>& fakeIndexes() {
    // The file names must match those compared in fakeIndexText, or the index comes out as an
    // empty object. For the first two the address names a .tar.bz2 while the file name is that of
    // the JSON.
    static const std::vector<FakeIndex> all = {
        {"package_index.json", "https://downloads.arduino.cc/packages/package_index.tar.bz2"},
        {"library_index.json", "https://downloads.arduino.cc/libraries/library_index.tar.bz2"},
        {"package_esp8266com_index.json", "https://arduino.esp8266.com/stable/package_esp8266com_index.json"},
        {"package_esp32_index.json", "https://espressif.github.io/arduino-esp32/package_esp32_index.json"},
    };
    return all;
}

std::string fakeIndexText(const std::string& fileName, FakeReleaseFilter keep) {
    // No platform has the packager "builtin", so this index has an empty platform list and its
    // tools come from the loose ones. The two board indexes below do the reverse.
    if (fileName == "package_index.json") return packageIndex("builtin", fakeBuiltinTools(), keep);
    if (fileName == "library_index.json") return libraryIndex(keep);
    if (fileName == "package_esp8266com_index.json") return packageIndex("esp8266", {}, keep);
    if (fileName == "package_esp32_index.json") return packageIndex("esp32", {}, keep);
    // An unknown name still gets text that parses as JSON.
    return "{}\n";
}
