#include "engine/image_cache/firmware_digest.h"

#include <algorithm>
#include <vector>

#include "common/path.h"
#include "platform/fs.h"
#include "platform/sha256.h"

namespace {

// The files below dir, as paths relative to it with "/" between elements
// (prefix is what leads to dir from the top).
Error filesBelow(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
    Result<std::vector<DirEntry>> entries = listDir(dir);
    if (entries.err) return entries.err;
    for (const DirEntry& e : entries.value) {
        if (!e.isDir) {
            out.push_back(prefix + e.name);
        } else if (Error err = filesBelow(joinPath({dir, e.name}), prefix + e.name + "/", out)) {
            return err;
        }
    }
    return Error();
}

}  // namespace

Result<std::string> firmwareRecipe(const FirmwareInputs& in) {
    Result<std::string> r;
    std::vector<std::string> files;
    if ((r.err = filesBelow(in.sketchDir, "", files))) return r;
    std::sort(files.begin(), files.end());

    std::string& text = r.value;
    text = "firmware recipe 2\n";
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
    text += "tool arduino-cli " + in.cliVersion + "\n";
    text += "core " + in.core + " " + in.coreVersion + "\n";
    if (!in.library.empty()) text += "library " + in.library + " " + in.libraryVersion + "\n";
    return r;
}

Result<std::string> firmwareDigest(const std::string& recipe) { return sha256Bytes(recipe); }
