// The embedded read-only file tree `payload`: the folder payload/ of the
// source tree, turned into data at build time (cmake/embed_payload.cmake).
// Paths use forward slashes and start with "payload/"; directory paths end
// with "/".
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "common/error.h"
#include "tally_version.h"

// The folder whose contents the workspace receives.
inline constexpr std::string_view kPayloadRoot = "payload/TallyboxFlasher" TALLY_VERSION_DIGITS "LAN";

enum class PayloadKind { Directory, File };

struct PayloadEntry {
    std::string_view path;
    PayloadKind kind;
    std::string_view bytes;  // empty for a directory

    bool isDir() const { return kind == PayloadKind::Directory; }
    // The path without the trailing "/" of a directory.
    std::string_view name() const;
};

// Called for each entry of a walk; an error stops the walk and is returned
// by it.
using PayloadVisitor = std::function<Error(const PayloadEntry&)>;

class PayloadTree {
public:
    constexpr PayloadTree(const PayloadEntry* entries, size_t count) : entries_(entries, count) {}

    // Every entry in the tree's own order: grouped by parent directory, and
    // within one directory by name, byte by byte.
    std::span<const PayloadEntry> entries() const { return entries_; }

    // The entry at path (a directory with or without its trailing "/"), or
    // nullptr.
    const PayloadEntry* find(std::string_view path) const;

    // The bytes of the file at path; an error when there is none.
    Result<std::string_view> readFile(std::string_view path) const;

    // Visits root and everything below it, depth first: each directory's own
    // entry before its contents, the entries of a directory in name order.
    // A root that is missing is an error before any visit.
    Error walk(std::string_view root, const PayloadVisitor& visit) const;

private:
    Error walkFrom(const PayloadEntry& dir, const PayloadVisitor& visit) const;

    std::span<const PayloadEntry> entries_;
};

extern const PayloadTree payload;
