/*
 * Reads a zip archive starting from its end. ZipArchive::open finds the end record in the file's
 * tail and takes the central directory's bounds from it, and next reads one directory record per
 * call. ZipEntryReader::open follows that record's offset to the local header and the data behind
 * it. read then hands out stored bytes or inflates them, adding up size and CRC-32 as it goes, and
 * finish compares both with the directory's values.
 */
#include "engine/toolchain/zip.h"

#include <algorithm>

namespace {

constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kDirSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kDirHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kInputBuffer = 64 * 1024;

// Creator systems whose external attributes hold a Unix mode or the MS-DOS bits.
constexpr int kCreatorFAT = 0, kCreatorUnix = 3, kCreatorNTFS = 11, kCreatorVFAT = 14, kCreatorMacOSX = 19;

uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const unsigned char* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }

Error notZip(const FileReader& f) { return Error("zip " + f.path() + ": not a valid zip file"); }

// Exactly n bytes at offset, or an error.
Error readFull(FileReader& f, uint64_t offset, void* buf, size_t n) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        Result<size_t> got = f.readAt(offset, p, n);
        if (got.err) return got.err;
        if (got.value == 0) return Error("zip " + f.path() + ": unexpected end of file");
        p += got.value;
        offset += got.value;
        n -= got.value;
    }
    return Error();
}

bool isDirectory(uint16_t madeBy, uint32_t externalAttrs, const std::string& name) {
    if (!name.empty() && name.back() == '/') return true;
    // The high byte of madeBy names the creator system and so the layout of externalAttrs: a Unix
    // mode sits in the upper 16 bits, where 0040000 is the directory type, while MS-DOS has its
    // directory bit, 0x10, in the low byte.
    switch (madeBy >> 8) {
    case kCreatorUnix:
    case kCreatorMacOSX:
        return ((externalAttrs >> 16) & 0170000) == 0040000;
    case kCreatorFAT:
    case kCreatorNTFS:
    case kCreatorVFAT:
        return (externalAttrs & 0x10) != 0;
    default:
        return false;
    }
}

}  // namespace

Error ZipArchive::open(const std::string& path) {
    if (Error err = file_.open(path)) return err;
    uint64_t size = file_.size();
    if (size < kEndSize) return notZip(file_);

    // The end record sits in the last 22 bytes plus up to 64 KiB of comment.
    size_t tailLen = static_cast<size_t>(std::min<uint64_t>(size, kEndSize + 0xFFFF));
    uint64_t tailStart = size - tailLen;
    std::vector<unsigned char> tail(tailLen);
    if (Error err = readFull(file_, tailStart, tail.data(), tailLen)) return err;
    // One past the last place the record fits, because the loop lowers at before it looks: a
    // 22-byte file starts at 1 and tests offset 0.
    size_t at = tailLen - kEndSize + 1;
    const unsigned char* end = nullptr;
    while (at-- > 0) {
        const unsigned char* p = tail.data() + at;
        // The comment length at p + 20 must fit in the bytes that follow, which weeds out
        // signature bytes that turn up by chance near the end.
        if (u32(p) == kEndSig && at + kEndSize + u16(p + 20) <= tailLen) {
            end = p;
            break;
        }
    }
    if (!end) return notZip(file_);
    uint64_t endPos = tailStart + at;

    uint16_t disk = u16(end + 4), dirDisk = u16(end + 6);
    uint16_t entriesHere = u16(end + 8), entries = u16(end + 10);
    uint32_t dirSize = u32(end + 12), dirOffset = u32(end + 16);
    // The locator is 20 bytes long and stands right before the end record; at >= 20 keeps the read
    // inside tail.
    bool zip64Locator = at >= 20 && u32(end - 20) == kZip64LocatorSig;
    if (zip64Locator || entries == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF)
        return Error("zip " + path + ": ZIP64 archives are not supported");
    if (disk != 0 || dirDisk != 0 || entriesHere != entries)
        return Error("zip " + path + ": multi-disk archives are not supported");
    // Added in 64 bits, as the sum of two 32-bit values could wrap; the directory has to end at or
    // before the end record.
    if (static_cast<uint64_t>(dirOffset) + dirSize > endPos) return notZip(file_);

    dirPos_ = dirOffset;
    dirEnd_ = static_cast<uint64_t>(dirOffset) + dirSize;
    entriesLeft_ = entries;
    return Error();
}

Result<bool> ZipArchive::next(ZipEntry& entry) {
    Result<bool> r;
    if (entriesLeft_ == 0) return r;
    unsigned char h[kDirHeaderSize];
    if (dirPos_ + kDirHeaderSize > dirEnd_) {
        r.err = notZip(file_);
        return r;
    }
    if ((r.err = readFull(file_, dirPos_, h, sizeof h))) return r;
    if (u32(h) != kDirSig) {
        r.err = notZip(file_);
        return r;
    }
    uint16_t nameLen = u16(h + 28), extraLen = u16(h + 30), commentLen = u16(h + 32);
    uint64_t recordEnd = dirPos_ + kDirHeaderSize + nameLen + extraLen + commentLen;
    if (recordEnd > dirEnd_) {
        r.err = notZip(file_);
        return r;
    }
    entry = ZipEntry();
    entry.name.resize(nameLen);
    if ((r.err = readFull(file_, dirPos_ + kDirHeaderSize, entry.name.data(), nameLen))) return r;
    entry.flags = u16(h + 8);
    entry.method = u16(h + 10);
    entry.crc32 = u32(h + 16);
    entry.compressedSize = u32(h + 20);
    entry.size = u32(h + 24);
    entry.localHeaderOffset = u32(h + 42);
    entry.isDir = isDirectory(u16(h + 4), u32(h + 38), entry.name);
    if (u32(h + 20) == 0xFFFFFFFF || u32(h + 24) == 0xFFFFFFFF || u32(h + 42) == 0xFFFFFFFF) {
        r.err = Error("zip " + file_.path() + ": ZIP64 entry " + entry.name + " is not supported");
        return r;
    }
    // Moves on only after the whole record has been accepted, so a call that failed meets the same
    // record again.
    dirPos_ = recordEnd;
    --entriesLeft_;
    r.value = true;
    return r;
}

Error ZipEntryReader::damaged(const std::string& why) const {
    return Error("zip " + file_->path() + ": entry " + entry_.name + ": " + why);
}

Error ZipEntryReader::open(ZipArchive& zip, const ZipEntry& entry) {
    close();
    // A pointer into zip, not a copy: the archive must stay alive and open until the entry has
    // been read.
    file_ = &zip.file();
    entry_ = entry;
    produced_ = 0;
    crc_ = 0;
    done_ = false;
    if (entry.flags & 1) return damaged("encrypted entries are not supported");
    if (entry.method != 0 && entry.method != 8)
        return damaged("unsupported compression method " + std::to_string(entry.method));
    if (entry.method == 0 && entry.compressedSize != entry.size) return damaged("stored sizes disagree");

    unsigned char h[kLocalHeaderSize];
    if (Error err = readFull(*file_, entry.localHeaderOffset, h, sizeof h)) return err;
    if (u32(h) != kLocalSig) return damaged("bad local header");
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the start of the data is worked out from these: offset 100 with lengths 9 and 0 gives
    // 139.
    dataPos_ = entry.localHeaderOffset + kLocalHeaderSize + u16(h + 26) + u16(h + 28);
    dataLeft_ = entry.compressedSize;
    if (dataPos_ + dataLeft_ > file_->size()) return damaged("data runs past the end of the archive");

    if (entry.method == 8) {
        z_ = z_stream{};
        // Negative window bits select raw deflate, as zip entries carry no zlib header or trailer.
        if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return damaged("cannot start inflating");
        inflating_ = true;
        in_.resize(kInputBuffer);
    }
    return Error();
}

// The end of the content: size and CRC-32 must be the recorded ones.
Error ZipEntryReader::finish() {
    // Set before the checks, so a mismatch is reported once and later reads return 0.
    done_ = true;
    if (produced_ != entry_.size) return damaged("size differs from the recorded one");
    if (crc_ != entry_.crc32) return damaged("checksum error (CRC-32 mismatch)");
    return Error();
}

Result<size_t> ZipEntryReader::readData(char* buf, size_t cap) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(cap, dataLeft_));
    Result<size_t> got = file_->readAt(dataPos_, buf, want);
    if (got.err) return got;
    if (got.value == 0) return {0, damaged("unexpected end of data")};
    dataPos_ += got.value;
    dataLeft_ -= got.value;
    return got;
}

Result<size_t> ZipEntryReader::read(char* buf, size_t cap) {
    Result<size_t> r;
    if (done_ || cap == 0) return r;
    // Keeps the casts to zlib's uInt below from cutting off a large cap.
    cap = std::min<size_t>(cap, 1u << 30);

    if (!inflating_) {  // stored
        if (dataLeft_ == 0) {
            r.err = finish();
            return r;
        }
        Result<size_t> got = readData(buf, cap);
        if ((r.err = got.err)) return r;
        produced_ += got.value;
        crc_ = static_cast<uint32_t>(::crc32(crc_, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(got.value)));
        r.value = got.value;
        // The last stored bytes are checked in the call that delivers them, so an error can come
        // with a nonzero value and has to be looked at first.
        if (dataLeft_ == 0) r.err = finish();
        return r;
    }

    z_.next_out = reinterpret_cast<Bytef*>(buf);
    z_.avail_out = static_cast<uInt>(cap);
    bool ended = false;
    // A return of 0 means the end, so input that yields no output yet must not end the loop.
    while (z_.avail_out == cap) {  // until some output (or the end)
        if (z_.avail_in == 0 && dataLeft_ > 0) {
            Result<size_t> got = readData(in_.data(), in_.size());
            if ((r.err = got.err)) return r;
            z_.next_in = reinterpret_cast<Bytef*>(in_.data());
            z_.avail_in = static_cast<uInt>(got.value);
        }
        int rc = inflate(&z_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            ended = true;
            break;
        }
        // Z_BUF_ERROR means only that no progress was possible; it is fatal once all input is used
        // up, but while dataLeft_ is above 0 the next turn refills in_.
        if (rc == Z_BUF_ERROR && z_.avail_in == 0 && dataLeft_ == 0) {
            r.err = damaged("compressed data ends early");
            return r;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            r.err = damaged(std::string("compressed data is damaged") + (z_.msg ? std::string(" (") + z_.msg + ")" : ""));
            return r;
        }
    }
    size_t n = cap - z_.avail_out;
    produced_ += n;
    // Tested on each chunk, so content longer than recorded stops here instead of running on to
    // the end of the stream.
    if (produced_ > entry_.size) {
        r.err = damaged("content is larger than recorded");
        return r;
    }
    crc_ = static_cast<uint32_t>(::crc32(crc_, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(n)));
    r.value = n;
    if (ended) r.err = finish();
    return r;
}

// May be called repeatedly: inflating_ guards inflateEnd, and done_ makes read return 0 until the
// next open.
void ZipEntryReader::close() {
    if (inflating_) inflateEnd(&z_);
    inflating_ = false;
    done_ = true;
}
