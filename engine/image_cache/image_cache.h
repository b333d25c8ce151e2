// Firmware images kept for the next job with the same settings. One entry
// per firmware digest (firmware_digest.h): a folder named after the digest's
// first 16 hex digits that holds the compile output and, written last,
// "entry.txt" (the recipe, the whole digest, when it was built and each
// image file with its size). An entry is made whole in a build folder beside
// it and renamed into place, and counts only when entry.txt names its digest
// and every file it lists is there with its size; so a compile that failed or
// was killed leaves nothing that a later job would use. At most maxEntries
// are kept; the oldest built go first.
#pragma once

#include <cstddef>
#include <string>

#include "common/error.h"

class ImageCache {
public:
    ImageCache(std::string dir, size_t maxEntries);

    // The folder of the complete entry for digest; empty when there is none.
    std::string find(const std::string& digest) const;

    // An empty build folder for the compile output of digest; what an
    // earlier build of the same digest left there is removed first.
    Result<std::string> startBuild(const std::string& digest);

    // Makes the build folder of digest its entry: writes entry.txt last,
    // renames the folder into place (replacing an incomplete entry of that
    // name), then removes the oldest entries beyond the bound and the build
    // folders that other builds left. Returns the entry's folder. A build
    // folder without a firmware image (a .bin file) is not kept.
    Result<std::string> keepBuild(const std::string& digest, const std::string& recipe);

    // The longest path of an image file in an entry, given the longest image
    // file name.
    size_t longestImagePath(size_t longestFileName) const;

private:
    std::string entryDir(const std::string& digest) const;
    std::string buildDir(const std::string& digest) const;

    std::string dir_;
    size_t maxEntries_;
};
