/*
 * Keeps finished firmware images in folders named after their digest and finds them again. A build
 * goes through startBuild, the compile into the folder it returns, and then keepBuild, which
 * describes the files in entry.txt and renames the folder to its final name; find trusts a folder
 * only as far as that description matches what is on disk. The object holds just the cache folder
 * and the bound, so the state shared between calls lies in the file system.
 */
#include "engine/image_cache/image_cache.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "platform/fs.h"

namespace {

constexpr const char* kEntryFile = "entry.txt";
constexpr const char* kBuildSuffix = ".new";
// Two digests that agree in their first 16 digits share one folder, which is why entry.txt also
// holds the whole digest and find compares it.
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

// The recipe's own lines in entry.txt start with other words and are passed over. A number that
// cannot be parsed reads as 0, so an entry without a usable "built" line counts as the oldest.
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
            // The size follows the last space, so a name may contain spaces: in "image a b.bin 10"
            // the last space is at 13 and the name is "a b.bin". At 6 or less there is no name,
            // and the whole entry is treated as unreadable.
            if (sp <= 6) return EntryInfo{};
            info.images.push_back({line.substr(6, sp - 6), std::strtoull(line.c_str() + sp + 1, nullptr, 10)});
        }
    }
    return info;
}

// The comparison is case-sensitive, and a file called just ".bin" does not count.
bool isImage(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0; }

// The files directly in dir, with their sizes, by name.
Result<std::vector<ImageFile>> filesIn(const std::string& dir) {
    Result<std::vector<ImageFile>> r;
    Result<std::vector<DirEntry>> entries = listDir(dir);
    if (entries.err) {
        r.err = entries.err;
        return r;
    }
    for (const DirEntry& e : entries.value)
        if (!e.isDir) r.value.push_back({e.name, e.size});
    std::sort(r.value.begin(), r.value.end(), [](const ImageFile& a, const ImageFile& b) { return a.name < b.name; });
    return r;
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

// The sum is folder, separator, 16 digits, separator, file name: a cache folder of 40 characters
// and a name of 41 give 99. It measures the finished entry, which the upload reads, not the build
// folder with its suffix.
size_t ImageCache::longestImagePath(size_t longestFileName) const {
    return dir_.size() + 1 + kNameDigits + 1 + longestFileName;
}

std::string ImageCache::find(const std::string& digest) const {
    const std::string entry = entryDir(digest);
    EntryInfo info = readEntryInfo(entry);
    // An empty digest must be refused here, as it would equal the empty digest of an unreadable
    // entry.
    if (digest.empty() || info.digest != digest || info.images.empty()) return "";
    Result<std::vector<ImageFile>> present = filesIn(entry);
    if (present.err) return "";
    bool hasImage = false;
    for (const ImageFile& f : info.images) {
        auto it = std::find_if(present.value.begin(), present.value.end(),
                               [&](const ImageFile& p) { return p.name == f.name; });
        // One listed file missing or of another size rejects the entry; files that entry.txt does
        // not list are ignored.
        if (it == present.value.end() || it->size != f.size) return "";
        hasImage = hasImage || isImage(f.name);
    }
    return hasImage ? entry : "";
}

Result<std::string> ImageCache::startBuild(const std::string& digest) {
    Result<std::string> r;
    const std::string build = buildDir(digest);
    // Cleared first, since keepBuild lists whatever lies in this folder and would record stale
    // files as part of the new image.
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
    // Checked before anything is changed, so a build without an image leaves an existing entry of
    // this digest in place.
    if (std::none_of(files.value.begin(), files.value.end(), [](const ImageFile& f) { return isImage(f.name); })) {
        r.err = Error("no firmware image (.bin) in " + build);
        return r;
    }

    // The entries there are now, newest first.
    std::vector<std::pair<uint64_t, std::string>> entries;
    std::vector<std::string> leftovers;
    Result<std::vector<DirEntry>> inCache = listDir(dir_);
    for (const DirEntry& e : inCache.value) {
        if (!e.isDir) continue;
        const std::string path = joinPath({dir_, e.name});
        // This build and the entry it replaces are left out, so neither is removed as surplus nor
        // counted against the bound.
        if (path == build || path == entryDir(digest)) continue;
        if (endsWith(path, kBuildSuffix))
            leftovers.push_back(path);
        else
            entries.push_back({readEntryInfo(path).built, path});
    }
    // Newest first, so the removal below cuts off the tail: with a bound of 5 it starts at index
    // 4, keeping four older entries beside the new one.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // A running number rather than a clock time: beside entries numbered 3, 5 and 4 the new one
    // gets 6, and in an empty cache 1.
    const uint64_t built = entries.empty() ? 1 : entries.front().first + 1;

    std::string text = recipe + "digest " + digest + "\nbuilt " + std::to_string(built) + "\n";
    for (const ImageFile& f : files.value) text += "image " + f.name + " " + std::to_string(f.size) + "\n";
    if ((r.err = writeFile(joinPath({build, kEntryFile}), text, 0644))) return r;

    const std::string entry = entryDir(digest);
    // The old entry goes only once the new folder is complete. If the run stops between these two
    // steps, find sees no entry and the image is built again.
    if ((r.err = removeTree(entry))) return r;
    if ((r.err = renameFolder(build, entry))) return r;

    // Removing what is no longer wanted may fail (a file held open by
    // another program): the entry stands, and the next build tries again.
    for (size_t i = maxEntries_ > 0 ? maxEntries_ - 1 : 0; i < entries.size(); ++i) (void)removeTree(entries[i].second);
    for (const std::string& path : leftovers) (void)removeTree(path);
    r.value = entry;
    return r;
}
