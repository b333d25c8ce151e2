// Whether an index file the tool reads lists a release: a platform in a
// package index ({"packages": [{"name": "esp32", "platforms": [{"architecture":
// "esp32", "version": "3.3.0", ...}]}]}) or a library in the library index
// ({"libraries": [{"name": "Ethernet", "version": "2.0.2", ...}]}). The
// library index runs to tens of megabytes: it is read as a stream of JSON
// events, never held as a document, and the reading stops at the release.
#pragma once

#include <string>
#include <string_view>

// The release a pin names, and the index file of the data folder that lists
// it.
struct PinnedRelease {
    std::string indexFile;  // "package_esp32_index.json", "library_index.json"
    std::string package;    // "esp32"; empty for a library
    std::string name;       // the platform's architecture, or the library's name
    std::string version;
    std::string text() const;  // "esp32:esp32 3.3.0", "Ethernet 2.0.2"
};

// Whether the index text lists the release. Text that is not JSON lists
// nothing.
bool indexLists(std::string_view indexText, const PinnedRelease& release);
