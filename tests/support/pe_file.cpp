/*
 * Walks the headers of a PE file held in memory and collects section names and the DLL names of
 * two import tables. Reads go through Bytes, which yields 0 or an empty text outside the file, so
 * a truncated file cannot cause a read past its end. The section table has to be read first,
 * because the import tables give addresses in the loaded image, and only the sections tell where
 * those lie in the file.
 */
#include "support/pe_file.h"

#include <cstdint>
#include <cstring>

#include "platform/fs.h"

namespace {

constexpr int kImportDirectory = 1;
constexpr int kDelayImportDirectory = 13;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kImportDescriptorSize = 20;
constexpr size_t kDelayDescriptorSize = 32;
constexpr size_t kSymbolSize = 18;

class Bytes {
public:
    explicit Bytes(const std::string& b) : b_(b) {}
    // Compares by subtraction, since at + n could wrap around for a huge offset.
    bool has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    uint32_t u16(uint64_t at) const { return has(at, 2) ? get(at) | get(at + 1) << 8 : 0; }
    uint32_t u32(uint64_t at) const { return has(at, 4) ? u16(at) | u16(at + 2) << 16 : 0; }
    // A NUL-terminated text at 'at', of at most max bytes.
    std::string text(uint64_t at, size_t max) const {
        std::string s;
        while (has(at, 1) && s.size() < max && b_[at] != '\0') s += b_[at++];
        return s;
    }

private:
    // Through unsigned char, or a byte from 0x80 up would be sign-extended and spoil the bits
    // above it.
    uint32_t get(uint64_t at) const { return static_cast<unsigned char>(b_[at]); }
    // Only a reference: the string must outlive this object.
    const std::string& b_;
};

struct Section {
    uint32_t va, virtualSize, rawSize, rawPos;
};

}  // namespace

Result<PeFile> readPeFile(const std::string& path) {
    Result<PeFile> r;
    Result<std::string> content = readFile(path);
    if ((r.err = content.err)) return r;
    Bytes b(content.value);
    auto bad = [&](const char* why) { return Error(path + ": not a usable PE file: " + why); };

    if (b.u16(0) != 0x5A4D) {
        r.err = bad("no MZ header");
        return r;
    }
    uint64_t pe = b.u32(0x3C);
    if (!b.has(pe, 24) || b.u32(pe) != 0x00004550) {
        r.err = bad("no PE signature");
        return r;
    }
    uint32_t sectionCount = b.u16(pe + 6);
    uint64_t symbolTable = b.u32(pe + 12), symbolCount = b.u32(pe + 16);
    uint32_t optionalSize = b.u16(pe + 20);
    uint64_t opt = pe + 24;
    uint32_t magic = b.u16(opt);
    if (magic != 0x10B && magic != 0x20B) {
        r.err = bad("unknown optional header");
        return r;
    }
    // PE32+ widens several fields to 64 bits, which moves the directory count from offset 92 to
    // 108.
    uint64_t dirCountAt = opt + (magic == 0x20B ? 108 : 92);
    uint64_t dirs = dirCountAt + 4;
    uint32_t dirCount = b.u32(dirCountAt);

    std::vector<Section> sections;
    uint64_t stringTable = symbolTable + symbolCount * kSymbolSize;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        // The table starts where the optional header ends by its declared size, not by a fixed
        // one.
        uint64_t h = opt + optionalSize + i * kSectionHeaderSize;
        if (!b.has(h, kSectionHeaderSize)) {
            r.err = bad("section table cut short");
            return r;
        }
        std::string name = b.text(h, 8);
        // A name over 8 characters is stored as a slash and a decimal offset into the string
        // table, which follows the symbols: "/4" means the text at stringTable + 4.
        if (name.size() > 1 && name[0] == '/' && symbolTable != 0)
            name = b.text(stringTable + std::strtoul(name.c_str() + 1, nullptr, 10), 256);
        r.value.sections.push_back(name);
        sections.push_back({b.u32(h + 12), b.u32(h + 8), b.u32(h + 16), b.u32(h + 20)});
    }
    // With va 0x1000 and rawPos 0x400, rva 0x1010 becomes offset 0x410. An address in no section
    // gives UINT64_MAX, which has() refuses, so the callers' loops and texts simply end.
    auto offsetOf = [&](uint32_t rva) -> uint64_t {
        for (const Section& s : sections) {
            uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
            if (rva >= s.va && rva - s.va < span) return static_cast<uint64_t>(s.rawPos) + (rva - s.va);
        }
        return UINT64_MAX;
    };

    // Each table: descriptors of a fixed size, ended by one whose name is 0.
    auto dllNames = [&](int dir, size_t descriptorSize, size_t nameField, std::vector<std::string>& out) {
        if (dir >= static_cast<int>(dirCount)) return;
        // A directory entry is 8 bytes, address then size; the size is not used.
        uint32_t rva = b.u32(dirs + dir * 8);
        if (rva == 0) return;
        uint64_t at = offsetOf(rva);
        for (; b.has(at, descriptorSize); at += descriptorSize) {
            uint32_t nameRva = b.u32(at + nameField);
            if (nameRva == 0) break;
            out.push_back(b.text(offsetOf(nameRva), 256));
        }
    };
    dllNames(kImportDirectory, kImportDescriptorSize, 12, r.value.imports);
    dllNames(kDelayImportDirectory, kDelayDescriptorSize, 4, r.value.delayImports);
    return r;
}
