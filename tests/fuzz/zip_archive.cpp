// Archives through the zip reader as unzipFile walks them: the central
// directory, each entry's local header and its stored or deflated content,
// and the path check of every name. An entry read to its end without error
// has exactly its recorded size and CRC-32; none ever gives more.
#include <vector>

#include <zlib.h>

#include "engine/toolchain/zip.h"
#include "fuzz_target.h"
#include "zip_path_check.h"

namespace {

// Reading stops here: a few kilobytes can inflate to gigabytes.
constexpr uint64_t kMaxContent = 16 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file("zip");
    // The last byte sets the read size, so that reads of one byte and reads
    // that end inside the inflater's output are both tried.
    size_t cap = size == 0 ? 1 : 1 + (data[size - 1] * 257u) % (64 * 1024);
    FUZZ_CHECK(!writeFile(file.path(), asText(data, size), 0644));

    ZipArchive zip;
    if (zip.open(file.path())) return 0;
    std::vector<char> buf(cap);
    uint64_t total = 0;
    ZipEntry entry;
    for (;;) {
        Result<bool> more = zip.next(entry);
        if (more.err || !more.value) break;
        checkZipEntryTarget(joinPath({"work", "tools"}), entry.name);
        if (entry.isDir) continue;

        ZipEntryReader content;
        if (content.open(zip, entry)) continue;
        uint64_t produced = 0;
        uLong crc = crc32(0, nullptr, 0);
        for (;;) {
            Result<size_t> got = content.read(buf.data(), buf.size());
            FUZZ_CHECK(got.value <= buf.size());
            produced += got.value;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(got.value));
            FUZZ_CHECK(produced <= entry.size);
            if (got.err) break;
            if (got.value == 0) {
                FUZZ_CHECK(produced == entry.size);
                FUZZ_CHECK(crc == entry.crc32);
                // The end stays the end.
                Result<size_t> again = content.read(buf.data(), buf.size());
                FUZZ_CHECK(!again.err && again.value == 0);
                break;
            }
            if (produced > kMaxContent) break;
        }
        total += produced;
        if (total > kMaxContent) break;
    }
    zip.close();
    return 0;
}
