#include "engine/image_cache/firmware_digest.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/fs_path.h"
#include "common/path.h"
#include "platform/fs.h"
#include "platform/sha256.h"

namespace fs = std::filesystem;

Result<std::string> firmwareRecipe(const FirmwareInputs& in) {
    Result<std::string> r;
    std::vector<std::string> files;
    std::error_code ec;
    const fs::path root = fsPath(in.sketchDir);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kindEc;
        if (!it->is_regular_file(kindEc)) continue;
        std::u8string rel = it->path().lexically_relative(root).generic_u8string();
        files.emplace_back(rel.begin(), rel.end());
    }
    if (ec) {
        r.err = Error("list " + in.sketchDir + ": " + ec.message());
        return r;
    }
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
