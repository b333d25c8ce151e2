// Reading zip archives: the central directory, entry by entry in its order,
// and each entry's content (stored or deflated) with its CRC-32 checked.
// Neither the archive nor an entry is ever held whole in memory. ZIP64,
// multi-disk and encrypted archives are refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/error.h"
#include "platform/file_reader.h"

struct ZipEntry {
    std::string name;
    bool isDir = false;  // by its attributes (Unix mode or MS-DOS bit) or a trailing slash
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localHeaderOffset = 0;
};

class ZipArchive {
public:
    Error open(const std::string& path);
    // The next entry of the central directory; false when all have been read.
    Result<bool> next(ZipEntry& entry);
    void close() { file_.close(); }
    FileReader& file() { return file_; }

private:
    FileReader file_;
    uint64_t dirPos_ = 0;
    uint64_t dirEnd_ = 0;
    uint64_t entriesLeft_ = 0;
};

// The decompressed content of one entry.
class ZipEntryReader {
public:
    ZipEntryReader() = default;
    ~ZipEntryReader() { close(); }
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    Error open(ZipArchive& zip, const ZipEntry& entry);
    // Up to cap bytes of content; 0 at the end. Reaching the end checks the
    // size and the CRC-32; a mismatch is an error.
    Result<size_t> read(char* buf, size_t cap);
    void close();

private:
    Error damaged(const std::string& why) const;
    Error finish();
    // Reads up to cap bytes of the entry's stored data into buf, moving on;
    // running out of archive before the recorded size is damage.
    Result<size_t> readData(char* buf, size_t cap);

    FileReader* file_ = nullptr;
    ZipEntry entry_;
    uint64_t dataPos_ = 0;   // next compressed byte to read
    uint64_t dataLeft_ = 0;  // compressed bytes not yet read
    uint64_t produced_ = 0;
    uint32_t crc_ = 0;
    bool inflating_ = false;
    bool done_ = false;
    z_stream z_{};
    std::vector<char> in_;
};
