#include "engine/image_cache/image_cache.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "common/fs_path.h"
#include "common/path.h"
#include "common/text.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryFile = "entry.txt";
constexpr const char* kBuildSuffix = ".new";
constexpr size_t kNameDigits = 16;

struct ImageFile {
    std::string name;
    uint64_t size = 0;
};

// What entry.txt says; empty fields when it cannot be read.
struct EntryInfo {
    std::string digest;
    uint64_t built = 0;
    std::vector<ImageFile> images;
};

EntryInfo readEntryInfo(const std::string& entry) {
    EntryInfo info;
    Result<std::string> text = readFile(joinPath({entry, kEntryFile}));
    if (text.err) return info;
    for (const std::string& line : splitLines(text.value)) {
        if (line.rfind("digest ", 0) == 0) {
            info.digest = line.substr(7);
        } else if (line.rfind("built ", 0) == 0) {
            info.built = std::strtoull(line.c_str() + 6, nullptr, 10);
        } else if (line.rfind("image ", 0) == 0) {
            size_t sp = line.rfind(' ');
            if (sp <= 6) return EntryInfo{};
            info.images.push_back({line.substr(6, sp - 6), std::strtoull(line.c_str() + sp + 1, nullptr, 10)});
        }
    }
    return info;
}

bool isImage(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0; }

// The regular files directly in dir, with their sizes, by name.
Result<std::vector<ImageFile>> filesIn(const std::string& dir) {
    Result<std::vector<ImageFile>> r;
    std::error_code ec;
    for (fs::directory_iterator it(fsPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        uint64_t size = it->file_size(fileEc);
        if (fileEc) {
            r.err = Error("size of " + utf8Path(it->path()) + ": " + fileEc.message());
            return r;
        }
        r.value.push_back({utf8Path(it->path().filename()), size});
    }
    if (ec) r.err = Error("list " + dir + ": " + ec.message());
    std::sort(r.value.begin(), r.value.end(), [](const ImageFile& a, const ImageFile& b) { return a.name < b.name; });
    return r;
}

Error removeTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(fsPath(path), ec);
    if (ec) return Error("remove " + path + ": " + ec.message());
    return Error();
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

ImageCache::ImageCache(std::string dir, size_t maxEntries) : dir_(std::move(dir)), maxEntries_(maxEntries) {}

std::string ImageCache::entryDir(const std::string& digest) const {
    return joinPath({dir_, digest.substr(0, kNameDigits)});
}

std::string ImageCache::buildDir(const std::string& digest) const { return entryDir(digest) + kBuildSuffix; }

size_t ImageCache::longestImagePath(size_t longestFileName) const {
    return dir_.size() + 1 + kNameDigits + 1 + longestFileName;
}

std::string ImageCache::find(const std::string& digest) const {
    const std::string entry = entryDir(digest);
    EntryInfo info = readEntryInfo(entry);
    if (digest.empty() || info.digest != digest || info.images.empty()) return "";
    bool hasImage = false;
    for (const ImageFile& f : info.images) {
        std::error_code ec;
        const fs::path path = fsPath(joinPath({entry, f.name}));
        if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != f.size || ec) return "";
        hasImage = hasImage || isImage(f.name);
    }
    return hasImage ? entry : "";
}

Result<std::string> ImageCache::startBuild(const std::string& digest) {
    Result<std::string> r;
    const std::string build = buildDir(digest);
    if ((r.err = removeTree(build))) return r;
    if ((r.err = makeDirs(build, 0755))) return r;
    r.value = build;
    return r;
}

Result<std::string> ImageCache::keepBuild(const std::string& digest, const std::string& recipe) {
    Result<std::string> r;
    const std::string build = buildDir(digest);
    Result<std::vector<ImageFile>> files = filesIn(build);
    if (files.err) {
        r.err = files.err;
        return r;
    }
    if (std::none_of(files.value.begin(), files.value.end(), [](const ImageFile& f) { return isImage(f.name); })) {
        r.err = Error("no firmware image (.bin) in " + build);
        return r;
    }

    // The entries there are now, newest first.
    std::vector<std::pair<uint64_t, std::string>> entries;
    std::vector<std::string> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(fsPath(dir_), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kindEc;
        if (!it->is_directory(kindEc)) continue;
        const std::string path = utf8Path(it->path());
        if (path == build || path == entryDir(digest)) continue;
        if (endsWith(path, kBuildSuffix))
            leftovers.push_back(path);
        else
            entries.push_back({readEntryInfo(path).built, path});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const uint64_t built = entries.empty() ? 1 : entries.front().first + 1;

    std::string text = recipe + "digest " + digest + "\nbuilt " + std::to_string(built) + "\n";
    for (const ImageFile& f : files.value) text += "image " + f.name + " " + std::to_string(f.size) + "\n";
    if ((r.err = writeFile(joinPath({build, kEntryFile}), text, 0644))) return r;

    const std::string entry = entryDir(digest);
    if ((r.err = removeTree(entry))) return r;
    if ((r.err = renameFolder(build, entry))) return r;

    // Removing what is no longer wanted may fail (a file held open by
    // another program): the entry stands, and the next build tries again.
    for (size_t i = maxEntries_ > 0 ? maxEntries_ - 1 : 0; i < entries.size(); ++i) (void)removeTree(entries[i].second);
    for (const std::string& path : leftovers) (void)removeTree(path);
    r.value = entry;
    return r;
}
