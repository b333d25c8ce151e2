/*
 * Builds a zip archive in one string. makeZip appends each entry's local header, name and data to
 * the output and collects the matching central directory records in a second string, then appends
 * that directory and the end record. The zipFile, zipUnixDir and zipDosDir helpers fill in entries
 * for it. Sizes and offsets are cut to 32 bits and the entry count to 16, so archives must stay
 * small.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// Low byte first, as zip stores its numbers: 0x5A21 becomes the bytes 21 5A.
void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string rawDeflate(const std::string& data) {
    z_stream z{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, the form
    // a zip entry holds.
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    // The worst-case size, so that the single Z_FINISH call can end the stream; total_out then
    // trims the rest.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

TestZipEntry zipFile(const std::string& name, const std::string& content, bool deflate) {
    TestZipEntry e;
    e.name = name;
    e.content = content;
    e.deflate = deflate;
    return e;
}

TestZipEntry zipUnixDir(const std::string& name) {
    TestZipEntry e;
    e.name = name;
    e.deflate = false;
    // The Unix mode sits in the high 16 bits; the low MS-DOS byte stays 0.
    e.externalAttrs = 040755u << 16;
    return e;
}

TestZipEntry zipDosDir(const std::string& name) {
    TestZipEntry e;
    e.name = name;
    e.deflate = false;
    e.madeBy = 0 << 8 | 20;
    e.externalAttrs = 0x10;
    return e;
}

std::string makeZip(const std::vector<TestZipEntry>& entries) {
    std::string out, dir;
    for (const TestZipEntry& e : entries) {
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size())));
        // Flipping fixed bits is certain to change the value.
        if (e.badCrc) crc ^= 0x5A5A5A5A;
        std::string data = e.deflate ? rawDeflate(e.content) : e.content;
        uint16_t method = e.method ? e.method : (e.deflate ? 8 : 0);
        // Taken before the local header is appended, because the directory must point at that
        // header's start.
        uint32_t offset = static_cast<uint32_t>(out.size());

        auto common = [&](std::string& h) {
            put16(h, 20);  // version needed
            put16(h, 0);   // flags
            put16(h, method);
            put16(h, 0);       // time
            put16(h, 0x5A21);  // date
            put32(h, crc);
            put32(h, static_cast<uint32_t>(data.size()));
            put32(h, static_cast<uint32_t>(e.content.size()));
            put16(h, static_cast<uint32_t>(e.name.size()));
            put16(h, 0);  // extra
        };
        put32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += data;

        put32(dir, 0x02014b50);
        put16(dir, e.madeBy);
        common(dir);
        put16(dir, 0);  // comment
        put16(dir, 0);  // disk
        put16(dir, 0);  // internal attributes
        put32(dir, e.externalAttrs);
        put32(dir, offset);
        dir += e.name;
    }
    uint32_t dirOffset = static_cast<uint32_t>(out.size());
    out += dir;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(dir.size()));
    put32(out, dirOffset);
    put16(out, 0);
    return out;
}
