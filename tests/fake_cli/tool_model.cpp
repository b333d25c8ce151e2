#include "tool_model.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/path.h"
#include "platform/fs.h"

namespace {

// What the fake indexes offer: one version of each item and its archives.
struct Item {
    const char* id;           // "esp32:esp32", "Ethernet"
    const char* indexFile;    // the data folder's index that lists it
    const char* version;
    std::vector<const char*> archives;
    std::vector<std::string> installedPath;  // below the data (core) or user (library) folder
};

const std::vector<Item>& items() {
    static const std::vector<Item> all = {
        {"esp8266:esp8266", "package_esp8266com_index.json", "3.1.2",
         {"esp8266-3.1.2.zip", "x86_64-w64-mingw32.xtensa-lx106-elf-e5f9fec.220621.zip"},
         {"packages", "esp8266", "hardware", "esp8266", "3.1.2", "platform.txt"}},
        {"esp32:esp32", "package_esp32_index.json", "3.3.0",
         {"esp32-3.3.0.zip", "xtensa-esp-elf-14.2.0_20241119-x86_64-w64-mingw32.zip"},
         {"packages", "esp32", "hardware", "esp32", "3.3.0", "platform.txt"}},
        {"Ethernet", "library_index.json", "2.0.2", {"Ethernet-2.0.2.zip"},
         {"libraries", "Ethernet", "library.properties"}},
    };
    return all;
}

struct Folders {
    std::string data, user, downloads;
};

bool online() {
    const char* net = std::getenv("FAKE_CLI_NET");
    return net && std::string(net) == "online";
}

void say(const std::string& line) { std::fprintf(stdout, "%s\n", line.c_str()), std::fflush(stdout); }
void complain(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()), std::fflush(stderr); }

std::string noSuchHost(const std::string& url) {
    std::string host = url.substr(url.find("//") + 2);
    host = host.substr(0, host.find('/'));
    return "Get \"" + url + "\": dial tcp: lookup " + host + ": no such host";
}

std::string under(const std::string& base, const std::vector<std::string>& parts) {
    std::string path = base;
    for (const std::string& p : parts) path = joinPath({path, p});
    return path;
}

Error put(const std::string& path, const std::string& bytes) {
    if (Error err = makeDirs(parentPath(path), 0755)) return err;
    return writeFile(path, bytes, 0644);
}

// The index file's text: one line per item it lists.
std::string indexText(const std::string& file) {
    std::string text;
    for (const Item& it : items())
        if (file == it.indexFile) text += std::string(it.id) + " " + it.version + "\n";
    return text.empty() ? "{}\n" : text;
}

// Fetches an index file into the data folder; false offline.
bool fetchIndex(const Folders& f, const std::string& file) {
    if (!online()) return false;
    if (put(joinPath({f.data, file}), indexText(file))) return false;
    say("Downloading index: " + file + " downloaded");
    return true;
}

// What the real tool does first on every command: a missing main index is
// fetched; offline that is only a warning.
void startUp(const Folders& f) {
    const std::vector<std::pair<std::string, std::string>> mainIndexes = {
        {"package_index.json", "https://downloads.arduino.cc/packages/package_index.tar.bz2"},
        {"library_index.json", "https://downloads.arduino.cc/libraries/library_index.tar.bz2"}};
    for (const auto& [file, url] : mainIndexes) {
        if (pathExists(joinPath({f.data, file}))) continue;
        if (!fetchIndex(f, file)) complain("Error initializing instance: Error downloading index '" + url + "': " + noSuchHost(url));
    }
}

int updateIndex(const Folders& f, const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> indexes = {
        {"package_index.json", "https://downloads.arduino.cc/packages/package_index.tar.bz2"}};
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--additional-urls") continue;
        std::string list = args[i + 1] + ",";
        for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
            std::string url = list.substr(at, comma - at);
            if (!url.empty()) indexes.push_back({url.substr(url.rfind('/') + 1), url});
        }
    }
    for (const auto& [file, url] : indexes) {
        if (!fetchIndex(f, file)) {
            complain("Error updating index: Error downloading index '" + url + "': " + noSuchHost(url));
            return 1;
        }
    }
    return 0;
}

const Item* findItem(const std::string& id) {
    for (const Item& it : items())
        if (id == it.id) return &it;
    return nullptr;
}

bool isLibrary(const Item& it) { return std::string(it.indexFile) == "library_index.json"; }

// core/lib download and install. install: whether to install after the
// archives are in place.
int fetchItem(const Folders& f, const std::string& id, bool install) {
    const Item* it = findItem(id);
    const bool library = it && isLibrary(*it);
    const std::string fail = library ? "Error installing " + id + ": " : "Error during install: ";
    const std::string installed = it ? under(library ? f.user : f.data, it->installedPath) : "";
    const std::string name = it ? id + "@" + it->version : id;
    if (install && it && pathExists(installed)) {
        say(library ? "Already installed " + name : "Platform " + name + " already installed");
        return 0;
    }
    Result<std::string> index = readFile(joinPath({f.data, it ? it->indexFile : "package_index.json"}));
    if (!it || index.err || index.value.find(std::string(id) + " ") == std::string::npos) {
        complain(fail + (library ? "Library '" + id + "' not found" : "Platform '" + id + "' not found: platform not found in index"));
        return 1;
    }
    for (const char* archive : it->archives) {
        const std::string path = under(f.downloads, {library ? "libraries" : "packages", archive});
        if (pathExists(path)) {
            say(std::string(archive) + " already downloaded");
            continue;
        }
        const std::string url = std::string("https://downloads.example-arduino.cc/") + archive;
        if (!online()) {
            complain(fail + noSuchHost(url));
            return 1;
        }
        if (put(path, std::string("archive ") + archive + "\n")) return 1;
        say(std::string("Downloading ") + archive + "... downloaded");
    }
    if (!install) return 0;
    say("Installing " + name + "...");
    // What the real tool leaves there: a library's properties name its version.
    const std::string contents = library ? "name=" + id + "\nversion=" + it->version + "\n" : name + "\n";
    if (put(installed, contents)) return 1;
    say(library ? "Installed " + name : "Platform " + name + " installed");
    return 0;
}

int compile(const Folders& f, const std::vector<std::string>& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--fqbn") continue;
        std::string core = args[i + 1].substr(0, args[i + 1].rfind(':'));
        const Item* it = findItem(core);
        if (!it || !pathExists(under(f.data, it->installedPath))) {
            complain("Error during build: Platform '" + core + "' not found: platform not installed");
            return 1;
        }
    }
    return 0;
}

}  // namespace

bool modelEnabled() {
    const char* net = std::getenv("FAKE_CLI_NET");
    return net && *net;
}

int runModel(const std::vector<std::string>& args) {
    auto var = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    Folders f{var("ARDUINO_DIRECTORIES_DATA"), var("ARDUINO_DIRECTORIES_USER"), var("ARDUINO_DIRECTORIES_DOWNLOADS")};
    if (f.data.empty() || f.user.empty() || f.downloads.empty()) {
        complain("fake arduino-cli: the ARDUINO_DIRECTORIES_* variables are not all set");
        return 124;
    }
    startUp(f);
    auto is = [&](const char* a, const char* b) { return args.size() >= 2 && args[0] == a && args[1] == b; };
    if (is("core", "update-index")) return updateIndex(f, args);
    if ((is("core", "install") || is("core", "download") || is("lib", "install") || is("lib", "download")) &&
        args.size() >= 3)
        return fetchItem(f, args[2].substr(0, args[2].find('@')), args[1] == "install");
    if (!args.empty() && args[0] == "compile") return compile(f, args);
    return 0;
}
