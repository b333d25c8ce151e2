/*
 * Turns what goes into a firmware build into a text, the recipe, and hashes that text into the
 * name the image is kept under. The two version lookups read what is installed in the tool's
 * folders; their results have to be in FirmwareInputs before firmwareRecipe walks the sketch
 * folder and writes the text that firmwareDigest hashes. No state is kept between calls. Failures
 * come back in the Result's err, and CachedBuild then runs the compile without the cache.
 */
#include "engine/image_cache/firmware_digest.h"

#include <algorithm>
#include <vector>

#include "common/path.h"
#include "platform/fs.h"
#include "platform/sha256.h"

namespace {

// The names of the folders directly in dir, sorted; an error when dir
// cannot be listed.
Result<std::vector<std::string>> subfolders(const std::string& dir) {
    Result<std::vector<std::string>> r;
    Result<std::vector<DirEntry>> entries = listDir(dir);
    if (entries.err) {
        r.err = entries.err;
        return r;
    }
    for (const DirEntry& e : entries.value)
        if (e.isDir) r.value.push_back(e.name);
    std::sort(r.value.begin(), r.value.end());
    return r;
}

// The files below dir, each as its path from the folder the walk began in
// (rel is dir's) with "/" between the names, added to files.
Error filesBelow(const std::string& dir, const std::string& rel, std::vector<std::string>& files) {
    Result<std::vector<DirEntry>> entries = listDir(dir);
    if (entries.err) return entries.err;
    for (const DirEntry& e : entries.value) {
        // With rel "src" the name "pins.h" becomes "src/pins.h"; at the top rel is empty and the
        // name stands alone, without a leading "/". A folder that holds no files adds nothing to
        // the list.
        const std::string path = rel.empty() ? e.name : rel + "/" + e.name;
        if (!e.isDir) {
            files.push_back(path);
        } else if (Error err = filesBelow(joinPath({dir, e.name}), path, files)) {
            return err;
        }
    }
    return Error();
}

}  // namespace

Result<std::string> installedCoreVersion(const std::string& dataDir, const std::string& core) {
    Result<std::string> r;
    const size_t colon = core.find(':');
    if (dataDir.empty() || colon == std::string::npos) {
        r.err = Error("board core " + core + ": the tool's data folder is not known");
        return r;
    }
    // The core "esp32:esp32" is looked up in packages/esp32/hardware/esp32 below the data folder,
    // where each subfolder is named after a version.
    const std::string dir = joinPath({dataDir, "packages", core.substr(0, colon), "hardware", core.substr(colon + 1)});
    std::vector<std::string> versions;
    if (pathExists(dir)) {
        Result<std::vector<std::string>> all = subfolders(dir);
        if (all.err) {
            r.err = all.err;
            return r;
        }
        // A version folder counts only when it holds platform.txt, so a bare folder is not taken
        // for an installed core.
        for (const std::string& v : all.value)
            if (pathExists(joinPath({dir, v, "platform.txt"}))) versions.push_back(v);
    }
    // Only a single version is an answer: with two, the recipe could name one while the compile
    // used the other.
    if (versions.size() == 1) {
        r.value = versions[0];
        return r;
    }
    if (versions.empty()) {
        r.err = Error("board core " + core + " is not installed in " + dataDir);
        return r;
    }
    std::string list;
    for (const std::string& v : versions) list += (list.empty() ? "" : ", ") + v;
    r.err = Error("board core " + core + " is installed in more than one version in " + dataDir + ": " + list);
    return r;
}

Result<std::string> installedLibraryVersion(const std::string& userDir, const std::string& name) {
    Result<std::string> r;
    if (userDir.empty()) {
        r.err = Error("library " + name + ": the tool's user folder is not known");
        return r;
    }
    const std::string file = joinPath({userDir, "libraries", name, "library.properties"});
    Result<std::string> text = readFile(file);
    if (text.err) {
        r.err = Error("library " + name + " is not installed in " + userDir);
        return r;
    }
    // The first line that begins with exactly "version=" decides: "version= 2.0.1" gives "2.0.1",
    // with or without a CR at its end. A last line without a line feed is read to the end of the
    // text, and a blank version ends the search with the error below.
    size_t at = 0;
    while (at < text.value.size()) {
        size_t end = text.value.find('\n', at);
        if (end == std::string::npos) end = text.value.size();
        std::string line = text.value.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("version=", 0) != 0) continue;
        std::string version = line.substr(8);
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!version.empty() && blank(version.back())) version.pop_back();
        while (!version.empty() && blank(version.front())) version.erase(0, 1);
        if (version.empty()) break;
        r.value = version;
        return r;
    }
    r.err = Error("library " + name + " has no version in " + file);
    return r;
}

Result<std::string> firmwareRecipe(const FirmwareInputs& in) {
    Result<std::string> r;
    std::vector<std::string> files;
    if ((r.err = filesBelow(in.sketchDir, "", files))) return r;
    // Sorted so that the same files give the same text, and so the same digest, in whatever order
    // the folders were listed.
    std::sort(files.begin(), files.end());

    std::string& text = r.value;
    // This first line is hashed with the rest, so changing it changes every digest and earlier
    // entries are no longer found.
    text = "firmware recipe 1\n";
    for (const std::string& rel : files) {
        const std::string path = joinPath({in.sketchDir, rel});
        Result<std::string> bytes = readFile(path);
        if (bytes.err) {
            r.err = bytes.err;
            return r;
        }
        Result<std::string> digest = sha256Bytes(bytes.value);
        if (digest.err) {
            r.err = digest.err;
            return r;
        }
        text += "file " + rel + " " + std::to_string(bytes.value.size()) + " " + digest.value + "\n";
    }
    text += "board " + in.fqbn + "\n";
    text += "core " + in.core + " " + in.coreVersion + "\n";
    if (!in.library.empty()) text += "library " + in.library + " " + in.libraryVersion + "\n";
    return r;
}

Result<std::string> firmwareDigest(const std::string& recipe) { return sha256Bytes(recipe); }
