/*
 * Carries out one command-line call on real folders, where an archive is a line of text and an
 * installed tool or core is a folder with a small file in it. runModel checks the folders, builds
 * a Tool and runs it: start-up work first, then the command picked by the leading arguments. What
 * one call leaves for the next lies in those folders, so later steps look for the files earlier
 * ones wrote. Core and library commands, like start-up, get their archives through obtain, which
 * checks them against the index. Progress goes to standard output, causes of failure to standard
 * error.
 */
#include "tool_model.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog.h"
#include "common/fs_path.h"
#include "common/path.h"
#include "fake_net.h"
#include "platform/fs.h"
#include "platform/sha256.h"

namespace {

using nlohmann::json;

constexpr int kExitGeneric = 1;
constexpr int kExitBadArgument = 7;  // a release the indexes lack

// Flushed line by line, so that a reader on a pipe sees each line at once and in order with those
// on standard error.
void say(const std::string& line) { std::fprintf(stdout, "%s\n", line.c_str()), std::fflush(stdout); }
void complain(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()), std::fflush(stderr); }

std::string under(const std::string& base, const std::vector<std::string>& parts) {
    std::string path = base;
    for (const std::string& p : parts) path = joinPath({path, p});
    return path;
}

// Creates the missing parent folders first. The returned Error tests true on failure, so "if
// (put(...))" is the failure branch.
Error put(const std::string& path, const std::string& bytes) {
    if (Error err = makeDirs(parentPath(path), 0755)) return err;
    return writeFile(path, bytes, 0644);
}

void removeTree(const std::string& path) {
    // The error_code overload keeps a file system error from throwing; the outcome is ignored, and
    // a path that does not exist is fine.
    std::error_code ec;
    std::filesystem::remove_all(fsPath(path), ec);
}

// "3.10.0" after "3.9.1": dot-separated parts compared as numbers where
// both are numbers, else as text.
bool olderThan(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        size_t ie = a.find('.', i), je = b.find('.', j);
        std::string pa = a.substr(i, ie == std::string::npos ? std::string::npos : ie - i);
        std::string pb = b.substr(j, je == std::string::npos ? std::string::npos : je - j);
        bool na = !pa.empty() && pa.find_first_not_of("0123456789") == std::string::npos;
        bool nb = !pb.empty() && pb.find_first_not_of("0123456789") == std::string::npos;
        // For "3.9.1" and "3.10.0" the first parts are equal and 9 < 10 decides, where a text
        // comparison would put "10" first. A version that runs out of parts gives an empty one, so
        // "3.1" is older than "3.1.0"; equal versions give false.
        if (na && nb && pa != pb) return std::stoull(pa) < std::stoull(pb);
        if (pa != pb) return pa < pb;
        i = ie == std::string::npos ? a.size() : ie + 1;
        j = je == std::string::npos ? b.size() : je + 1;
    }
    return false;
}

// An archive as an index names it.
struct Archive {
    std::string fileName, url, checksum;  // checksum: "SHA-256:<hex>"
    uint64_t size = 0;
};

Archive archiveOf(const json& entry) {
    Archive a;
    a.fileName = entry.value("archiveFileName", "");
    a.url = entry.value("url", "");
    a.checksum = entry.value("checksum", "");
    // The index holds the size as a decimal string. A missing one becomes 0, which a non-empty
    // archive never matches in archiveIsWhole.
    a.size = std::stoull(entry.value("size", "0"));
    return a;
}

struct ToolRef {
    std::string packager, name, version;
    std::string id() const { return packager + ":" + name + "@" + version; }
};

// One release of a platform as an index lists it, with the tools it depends on; those are only
// names here, and toolArchive finds their archives.
struct Platform {
    std::string packager, architecture, version;
    Archive archive;
    std::vector<ToolRef> tools;
    std::string ref() const { return packager + ":" + architecture + "@" + version; }
};

// The three roots that every path is built from; runModel makes sure none is empty.
struct Folders {
    std::string data, user, downloads;
};

// One call of the tool: its folders, its network and the indexes it reads.
class Tool {
public:
    Tool(Folders f, const std::vector<std::string>& args) : f_(std::move(f)), args_(args) {
        // The main index comes first and the additional ones follow in command-line order.
        // toolArchive stops at its first match, so the main index wins when two list the same tool
        // release.
        packageIndexes_ = {"package_index.json"};
        for (const FakeIndex& i : additionalIndexes()) packageIndexes_.push_back(i.fileName);
    }

    int run();

private:
    // The indexes of --additional-urls, by the last element of the address.
    std::vector<FakeIndex> additionalIndexes() const {
        std::vector<FakeIndex> out;
        for (size_t i = 0; i + 1 < args_.size(); ++i) {
            if (args_[i] != "--additional-urls") continue;
            // The added comma ends the last address like the others, so "a,b" is read as "a,b,"
            // and the loop needs no special case for the tail. Empty items are skipped, and a
            // repeated option adds to the list.
            std::string list = args_[i + 1] + ",";
            for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
                std::string url = list.substr(at, comma - at);
                // An address without a slash is its own file name, because rfind's npos plus 1
                // wraps to 0.
                if (!url.empty()) out.push_back({url.substr(url.rfind('/') + 1), url});
            }
        }
        return out;
    }

    // A file that cannot be read or parsed gives a null value instead of an exception; callers
    // test is_object() and carry on as if the index listed nothing.
    json index(const std::string& fileName) const {
        Result<std::string> text = readFile(joinPath({f_.data, fileName}));
        if (text.err) return json();
        json parsed = json::parse(text.value, nullptr, false);
        return parsed.is_discarded() ? json() : parsed;
    }

    // The text comes from fakeIndexText by file name; the network only decides whether it may be
    // written. False means unreachable or not written, and an index already in the folder stays as
    // it was when unreachable.
    bool fetchIndex(const FakeIndex& i) {
        if (!net_.reachable()) return false;
        return !put(joinPath({f_.data, i.fileName}), fakeIndexText(i.fileName));
    }
    // The label the real tool shows for an index: the last element of its
    // address ("package_index.tar.bz2").
    static std::string indexLabel(const FakeIndex& i) { return "Downloading index: " + i.url.substr(i.url.rfind('/') + 1); }

    void startUp();
    int updateIndex(bool libraries);
    int core(bool install);
    int library(bool install);
    int compile();

    std::optional<Archive> toolArchive(const ToolRef& ref) const;
    std::vector<Platform> platforms(const std::string& packager, const std::string& arch) const;
    std::vector<std::string> installedPlatformVersions(const std::string& packager, const std::string& arch) const;
    std::string toolDir(const ToolRef& t) const {
        return under(f_.data, {"packages", t.packager, "tools", t.name, t.version});
    }
    // The archive in the downloads folder, fetched when missing or not whole;
    // an error text (as the real tool words its cause) when neither works.
    std::string obtain(const Archive& a, const std::string& folder, const std::string& what);
    bool archiveIsWhole(const std::string& path, const Archive& a) const;

    Folders f_;
    std::vector<std::string> args_;
    // Built once with the Tool, so every download in a call sees the same network state.
    FakeNet net_;
    std::vector<std::string> packageIndexes_;
};

// The size is compared before the hash is computed. An unreadable file counts as not whole, which
// makes obtain treat it as damaged.
bool Tool::archiveIsWhole(const std::string& path, const Archive& a) const {
    Result<std::string> bytes = readFile(path);
    if (bytes.err || bytes.value.size() != a.size) return false;
    return "SHA-256:" + sha256Bytes(bytes.value).value == a.checksum;
}

// Returns an empty text on success and the cause otherwise. A whole archive is used without the
// network; a damaged one is replaced when the network is reachable and is an error when it is not.
std::string Tool::obtain(const Archive& a, const std::string& folder, const std::string& what) {
    const std::string path = under(f_.downloads, {folder, a.fileName});
    if (pathExists(path)) {
        if (archiveIsWhole(path, a)) {
            say(what + " already downloaded");
            return "";
        }
        if (!net_.reachable())
            return "Cannot install " + what + ": testing local archive integrity: testing archive checksum: archive " +
                   path + " is not valid";
    }
    if (!net_.reachable()) return "Error downloading " + what + ": " + net_.failure(a.url);
    // The content is built from the file name, so the index must give the size and checksum of
    // exactly this line: for "x.zip" it is "fake archive x.zip" and a newline, 19 bytes.
    if (put(path, "fake archive " + a.fileName + "\n")) return "cannot write " + path;
    // Checked again after writing, so an index entry whose size or checksum does not fit the
    // content fails here as a bad archive would.
    if (!archiveIsWhole(path, a)) return "Cannot install " + what + ": testing archive checksum: " + path;
    say(what + " downloaded");
    // A virus scanner that takes the archive away once it is written.
    if (envText("FAKE_CLI_QUARANTINE") == a.fileName) removeTree(path);
    // Success even if the archive has just been removed: the current call goes on, and the next
    // one that needs it has to fetch it again.
    return "";
}

// Looks through all the call's package indexes, so a platform from one index may depend on a tool
// listed in another. Only the archive for the Windows host counts, whatever system this runs on; a
// release without one is passed over.
std::optional<Archive> Tool::toolArchive(const ToolRef& ref) const {
    for (const std::string& file : packageIndexes_) {
        json idx = index(file);
        if (!idx.is_object()) continue;
        for (const json& pkg : idx.value("packages", json::array())) {
            if (pkg.value("name", "") != ref.packager) continue;
            for (const json& t : pkg.value("tools", json::array())) {
                if (t.value("name", "") != ref.name || t.value("version", "") != ref.version) continue;
                for (const json& s : t.value("systems", json::array()))
                    if (s.value("host", "") == "x86_64-mingw32") return archiveOf(s);
            }
        }
    }
    return std::nullopt;
}

// Collects the matching releases of all indexes in index order, neither sorted nor freed of
// duplicates; core picks from them.
std::vector<Platform> Tool::platforms(const std::string& packager, const std::string& arch) const {
    std::vector<Platform> out;
    for (const std::string& file : packageIndexes_) {
        json idx = index(file);
        if (!idx.is_object()) continue;
        for (const json& pkg : idx.value("packages", json::array())) {
            if (pkg.value("name", "") != packager) continue;
            for (const json& p : pkg.value("platforms", json::array())) {
                if (p.value("architecture", "") != arch) continue;
                Platform rel{packager, arch, p.value("version", ""), archiveOf(p), {}};
                for (const json& d : p.value("toolsDependencies", json::array()))
                    rel.tools.push_back({d.value("packager", ""), d.value("name", ""), d.value("version", "")});
                out.push_back(rel);
            }
        }
    }
    return out;
}

// A version counts as installed only when its folder holds platform.txt, the file core writes as
// its last step. An empty folder left behind is therefore not an installation.
std::vector<std::string> Tool::installedPlatformVersions(const std::string& packager, const std::string& arch) const {
    std::vector<std::string> out;
    const std::string dir = under(f_.data, {"packages", packager, "hardware", arch});
    Result<std::vector<DirEntry>> entries = listDir(dir);
    for (const DirEntry& e : entries.value)
        if (e.isDir && pathExists(under(dir, {e.name, "platform.txt"}))) out.push_back(e.name);
    return out;
}

// What the real tool does before any command.
void Tool::startUp() {
    // Fetches only the indexes that are missing, and before the tools, since toolArchive reads
    // them from the data folder. A failure is a warning and the command still runs.
    for (const FakeIndex& i : fakeIndexes()) {
        if (i.fileName != "package_index.json" && i.fileName != "library_index.json") continue;
        if (pathExists(joinPath({f_.data, i.fileName}))) continue;
        if (fetchIndex(i))
            say(indexLabel(i) + " downloaded");
        else
            complain("Error initializing instance: Error downloading index '" + i.url + "': " + net_.failure(i.url));
    }
    for (const FakeToolRelease& t : fakeBuiltinTools()) {
        const ToolRef ref{t.packager, t.name, t.version};
        // The version folder itself is the sign that the tool is installed; its content is not
        // checked.
        if (pathExists(toolDir(ref))) continue;
        std::optional<Archive> a = toolArchive(ref);
        if (!a) {
            complain("Error initializing instance: tool " + ref.id() + " not found in the package index");
            continue;
        }
        say("Downloading missing tool " + ref.id() + "...");
        // An archive already in the downloads folder is enough here, so a missing tool can be
        // installed without the network as long as the index is present.
        if (std::string err = obtain(*a, "packages", ref.id()); !err.empty()) {
            complain("Error initializing instance: " + err);
            continue;
        }
        say("Installing " + ref.id() + "...");
        (void)put(joinPath({toolDir(ref), ".installed"}), ref.id() + "\n");
        say(ref.id() + " installed");
    }
}

int Tool::updateIndex(bool libraries) {
    // Relies on the order of fakeIndexes(): the package index at 0, the library index at 1.
    std::vector<FakeIndex> indexes = {fakeIndexes()[libraries ? 1 : 0]};
    if (!libraries)
        for (const FakeIndex& i : additionalIndexes()) indexes.push_back(i);
    bool failed = false;
    // A failed index does not stop the others; each gets its own line, and the exit code tells of
    // the failure at the end.
    for (const FakeIndex& i : indexes) {
        if (fetchIndex(i)) {
            say(indexLabel(i) + " downloaded");
        } else {
            say(indexLabel(i) + " Download failed");
            failed = true;
        }
    }
    if (!failed) return 0;
    complain("Some indexes could not be updated.");
    return kExitGeneric;
}

// Handles both install and download; run makes sure args_[2] exists. The steps go from parsing the
// reference over choosing a release and obtaining its archives to changing the data folder, so an
// error before the last step leaves the installed platform alone.
int Tool::core(bool install) {
    const std::string ref = args_[2];
    const size_t at = ref.find('@');
    const std::string id = ref.substr(0, at);
    const std::string wanted = at == std::string::npos ? "" : ref.substr(at + 1);
    const size_t colon = id.find(':');
    const std::string packager = id.substr(0, colon);
    const std::string arch = colon == std::string::npos ? "" : id.substr(colon + 1);
    const std::string fail = install ? "Error during install: " : "Error downloading " + ref + ": ";

    const std::vector<std::string> installed = installedPlatformVersions(packager, arch);
    const std::vector<Platform> listed = platforms(packager, arch);
    std::optional<Platform> release;
    // With no version named, a release replaces the current choice only if it is strictly newer,
    // so 3.9.1 followed by 3.10.0 ends at 3.10.0.
    for (const Platform& p : listed)
        if (wanted.empty() ? (!release || olderThan(release->version, p.version)) : p.version == wanted) release = p;

    // A release installed already needs no index.
    const std::string target = release ? release->version : wanted;
    // The target is empty only when no version was named and no release was chosen from the
    // indexes. A single installed version then satisfies the install, while two or more leave it
    // undecided and lead to the "not found" error. A download ignores what is installed.
    for (const std::string& v : installed) {
        if (install && (v == target || (target.empty() && installed.size() == 1))) {
            say("Platform " + id + "@" + v + " already installed");
            return 0;
        }
    }
    if (!release) {
        if (listed.empty())
            complain(fail + "Platform '" + ref + "' not found: platform not found in index");
        else
            complain(fail + "Platform '" + ref + "' not found: required version " + wanted + " not found for platform " + id);
        return kExitBadArgument;
    }
    // The archives: the platform's and its tools'.
    std::vector<std::pair<ToolRef, Archive>> tools;
    for (const ToolRef& t : release->tools) {
        // An install skips tools whose folder exists; a download takes them all, so that the
        // downloads folder ends up complete.
        if (install && pathExists(toolDir(t))) continue;
        // Every tool is looked up before the first download, so an unknown one fails the call with
        // nothing fetched for this platform.
        std::optional<Archive> a = toolArchive(t);
        if (!a) {
            complain(fail + "tool " + t.id() + " not found");
            return kExitGeneric;
        }
        tools.push_back({t, *a});
    }
    // All archives are obtained before anything is installed; a failed download can leave archives
    // behind but no half-replaced platform.
    for (const auto& [t, a] : tools) {
        if (std::string err = obtain(a, "packages", t.id()); !err.empty()) {
            complain(fail + err);
            return kExitGeneric;
        }
    }
    if (std::string err = obtain(release->archive, "packages", release->ref()); !err.empty()) {
        complain(fail + err);
        return kExitGeneric;
    }
    if (!install) return 0;

    // Installing a tool means writing its marker file: put creates the version folder on the way,
    // and that folder is what later checks look for.
    for (const auto& [t, a] : tools) {
        say("Installing " + t.id() + "...");
        (void)put(joinPath({toolDir(t), ".installed"}), t.id() + "\n");
        say(t.id() + " installed");
    }
    const std::string hw = under(f_.data, {"packages", packager, "hardware", arch});
    if (installed.empty())
        say("Installing platform " + release->ref() + "...");
    else
        say("Replacing platform " + id + "@" + installed.front() + " with " + release->ref() + "...");
    // The target itself cannot be among these versions, as the loop above would have returned. All
    // others go, though the message names just the first.
    for (const std::string& v : installed) removeTree(joinPath({hw, v}));
    if (put(under(hw, {release->version, "platform.txt"}), "name=" + id + "\nversion=" + release->version + "\n"))
        return kExitGeneric;
    say("Platform " + release->ref() + " installed");
    return 0;
}

// Unlike a core, a library has one folder per name without a version level, so the installed
// version has to be read from its library.properties.
int Tool::library(bool install) {
    const std::string ref = args_[2];
    const size_t at = ref.find('@');
    const std::string name = ref.substr(0, at);
    const std::string wanted = at == std::string::npos ? "" : ref.substr(at + 1);
    const std::string fail = install ? "Error installing " + name + ": " : "Error downloading " + ref + ": ";

    std::optional<std::pair<std::string, Archive>> release;  // version, archive
    json idx = index("library_index.json");
    if (idx.is_object()) {
        // Each entry is one release, so a library's name may come up several times; the choice
        // follows the same rule as in core.
        for (const json& l : idx.value("libraries", json::array())) {
            if (l.value("name", "") != name) continue;
            const std::string v = l.value("version", "");
            if (wanted.empty() ? (!release || olderThan(release->first, v)) : v == wanted)
                release = std::make_pair(v, archiveOf(l));
        }
    }
    const std::string properties = under(f_.user, {"libraries", name, "library.properties"});
    std::string installed;
    if (Result<std::string> text = readFile(properties); !text.err) {
        size_t v = text.value.find("version=");
        // The 8 is the length of "version=". In "name=Ethernet", newline, "version=2.0.2",
        // newline, v is 14 and the line ends at 27, so 27 - 14 - 8 = 5 characters are taken.
        // Without a closing newline the count is huge and substr takes the rest.
        if (v != std::string::npos) installed = text.value.substr(v + 8, text.value.find('\n', v) - v - 8);
        // A file with Windows line ends leaves a carriage return here, which would make equal
        // versions differ.
        if (!installed.empty() && installed.back() == '\r') installed.pop_back();
    }
    // If the index does not help, a version named in the call can still match the installed one.
    // With neither there is nothing to compare, and the call ends in "not found" below.
    if (install && !installed.empty() && installed == (release ? release->first : wanted)) {
        say("Already installed " + name + "@" + installed);
        return 0;
    }
    if (!release) {
        complain(fail + "Library '" + ref + "' not found");
        return kExitGeneric;
    }
    const std::string full = name + "@" + release->first;
    if (std::string err = obtain(release->second, "libraries", full); !err.empty()) {
        complain(fail + err);
        return kExitGeneric;
    }
    if (!install) return 0;
    if (!installed.empty()) say("Replacing " + name + "@" + installed + " with " + full + "...");
    say("Installing " + full + "...");
    // Only now, with the archive at hand, is the old folder removed, so a failed download keeps
    // the installed library. The whole folder goes, not just the properties file.
    removeTree(under(f_.user, {"libraries", name}));
    if (put(properties, "name=" + name + "\nversion=" + release->first + "\n")) return kExitGeneric;
    say("Installed " + full);
    return 0;
}

// Whether the path has a byte outside printable ASCII, or, when blanks
// count, a blank.
bool awkward(const std::string& path, bool blanks) {
    // Control characters count too. An empty path passes, so unset variables raise no complaint in
    // compile.
    for (unsigned char c : path)
        if (c < 0x20 || c > 0x7e || (blanks && c == ' ')) return true;
    return false;
}

// Builds nothing: it checks in turn for ctags, the platform, the Ethernet library and usable
// paths, and the first thing amiss decides the error.
int Tool::compile() {
    std::string fqbn, buildPath, sketch;
    for (size_t i = 1; i < args_.size(); ++i) {
        // Every argument that starts with "-" is taken to have its value in the next one, and both
        // are skipped. What remains is the sketch, the last such argument if there are several.
        if (!args_[i].empty() && args_[i][0] == '-') {
            if (i + 1 < args_.size() && args_[i] == "--fqbn") fqbn = args_[i + 1];
            if (i + 1 < args_.size() && args_[i] == "--build-path") buildPath = args_[i + 1];
            ++i;
            continue;
        }
        sketch = args_[i];
    }
    // Needs ctags to be the first built-in tool. startUp has already tried to install it, so it is
    // missing here only when that failed.
    const FakeToolRelease& ctags = fakeBuiltinTools()[0];
    if (!pathExists(toolDir({ctags.packager, ctags.name, ctags.version}))) {
        complain("Error during build: exec: \"{runtime.tools.ctags.path}/ctags\": file does not exist");
        return kExitGeneric;
    }
    // In "esp8266:esp8266:nodemcuv2" the colons are at 7 and 15, so arch is the 15 - 7 - 1 = 7
    // characters from 8 on.
    const size_t first = fqbn.find(':'), second = fqbn.find(':', first + 1);
    const std::string packager = fqbn.substr(0, first);
    const std::string arch = fqbn.substr(first + 1, second - first - 1);
    if (installedPlatformVersions(packager, arch).empty()) {
        complain("Error during build: Platform '" + packager + ":" + arch + "' not found: platform not installed");
        return kExitGeneric;
    }
    const std::string header = readFile(joinPath({sketch, "config_generated.h"})).value;
    // An exact text match: the define counts only with this spacing and the value 1.
    if (header.find("#define KORVA_LAN_MODE 1") != std::string::npos &&
        !pathExists(under(f_.user, {"libraries", "Ethernet", "library.properties"}))) {
        complain(joinPath({sketch, "Korva_Tallybox_NodeMCU.ino"}) + ":70:10: fatal error: Ethernet.h: No such file or directory");
        complain("compilation terminated.");
        complain("Error during build: exit status 1");
        return kExitGeneric;
    }
    // Where the compilers, the sources and their temporary files lie.
    std::string buildRoot = buildPath;
    // The option goes before the cache variable, and that before the local profile folder.
    if (buildRoot.empty()) buildRoot = envText("ARDUINO_BUILD_CACHE_PATH");
    if (buildRoot.empty()) buildRoot = envText("LOCALAPPDATA");
    const bool esp32 = packager == "esp32";
    // The order decides which path the error names when several are unfit, as the first one ends
    // the call.
    for (const std::string& path : {f_.data, f_.user, sketch, buildRoot, envText("TEMP"), envText("TMP")}) {
        if (!awkward(path, esp32)) continue;
        if (esp32) {
            complain("thread 'main' panicked at src/main.rs: Failed to get path name: " + path);
            complain("Error during build: exit status 101");
        } else {
            complain("xtensa-lx106-elf-g++: error: " + path + ": No such file or directory");
            complain("Error during build: exit status 1");
        }
        return kExitGeneric;
    }
    // A fixed line; no output is written to the build folder.
    say("Sketch uses 312345 bytes (29%) of program storage space.");
    return 0;
}

// Start-up work comes before the command is even looked at, so any call can fill the folders. A
// command not listed here then simply succeeds.
int Tool::run() {
    startUp();
    auto is = [&](const char* a, const char* b) { return args_.size() >= 2 && args_[0] == a && args_[1] == b; };
    if (is("core", "update-index")) return updateIndex(false);
    if (is("lib", "update-index")) return updateIndex(true);
    // core reads args_[2], hence the size check; without a reference the call falls through to
    // exit code 0.
    if ((is("core", "install") || is("core", "download")) && args_.size() >= 3) return core(args_[1] == "install");
    if ((is("lib", "install") || is("lib", "download")) && args_.size() >= 3) return library(args_[1] == "install");
    if (!args_.empty() && args_[0] == "compile") return compile();
    return 0;
}

}  // namespace

// Any non-empty value turns the model on; FakeNet is what interprets it.
bool modelEnabled() { return !envText("FAKE_CLI_NET").empty(); }

int runModel(const std::vector<std::string>& args) {
    Folders f{envText("ARDUINO_DIRECTORIES_DATA"), envText("ARDUINO_DIRECTORIES_USER"),
              envText("ARDUINO_DIRECTORIES_DOWNLOADS")};
    // Checked before the Tool is built, because its constructor may already connect to the proxy
    // and its run writes to and deletes from these folders. The 124 differs from the model's own
    // codes, 1 and 7.
    if (f.data.empty() || f.user.empty() || f.downloads.empty()) {
        complain("fake arduino-cli: the ARDUINO_DIRECTORIES_* variables are not all set");
        return 124;
    }
    return Tool(f, args).run();
}
