// unzipFile: the archive's entries, in central-directory order, into a folder.
#include <vector>

#include "common/path.h"
#include "engine/toolchain/provision.h"
#include "engine/toolchain/zip.h"
#include "engine/toolchain/zip_path.h"
#include "platform/fs.h"

namespace {

constexpr size_t kCopyBuffer = 64 * 1024;

// Each file is written under this suffix beside its place and renamed into
// place only when whole, so the name itself never holds part of a file: a
// worker killed or a PC losing power halfway leaves at most a file of this
// suffix, which the next unpacking overwrites. (tools/arduino-cli.exe counts
// as present by its name alone.)
constexpr const char* kUnpackingSuffix = ".unpacking";

// The reader reports the end of an entry only after its size and CRC-32
// have matched the recorded ones.
Error copyEntry(ZipEntryReader& entry, OutFile& out, std::vector<char>& buf) {
    for (;;) {
        Result<size_t> got = entry.read(buf.data(), buf.size());
        if (got.err) return got.err;
        if (got.value == 0) return Error();
        if (Error err = out.write(std::string_view(buf.data(), got.value))) return err;
    }
}

// One file entry into target, through target + kUnpackingSuffix.
Error unpackFile(ZipArchive& zip, const ZipEntry& entry, const std::string& target, std::vector<char>& buf) {
    ZipEntryReader content;
    if (Error err = content.open(zip, entry)) return err;
    const std::string partial = target + kUnpackingSuffix;
    OutFile out;
    if (Error err = out.openTruncate(partial, 0666)) return err;
    Error err = copyEntry(content, out, buf);
    // On the disk before it gets its name, so that a power cut after the
    // rename cannot leave the name on a file without its content.
    if (!err) err = out.sync();
    Error closeErr = out.close();
    content.close();
    if (!err) err = closeErr;
    if (!err) err = renameFile(partial, target);
    if (err) (void)removeFile(partial);
    return err;
}

}  // namespace

Error unzipFile(const std::string& zipPath, const std::string& dest, const LogSink& log) {
    ZipArchive zip;
    if (Error err = zip.open(zipPath)) return err;
    std::vector<char> buf(kCopyBuffer);
    ZipEntry entry;
    for (;;) {
        Result<bool> more = zip.next(entry);
        if (more.err) return more.err;
        if (!more.value) return Error();

        Result<std::string> target = zipEntryTarget(dest, entry.name);
        if (target.err) return target.err;
        if (entry.isDir) {
            (void)makeDirs(target.value, 0755);
            continue;
        }
        if (Error err = makeDirs(parentPath(target.value), 0755)) return err;
        if (Error err = unpackFile(zip, entry, target.value, buf)) return err;
        if (log) log("Extracted: " + zipEntryBaseName(entry.name));
    }
}
