// unzipFile: the archive's entries, in central-directory order, into a folder.
#include <filesystem>
#include <vector>

#include "common/path.h"
#include "engine/provision.h"
#include "engine/zip.h"
#include "engine/zip_path.h"
#include "platform/fs.h"

namespace {

constexpr size_t kCopyBuffer = 64 * 1024;

// A read of zero bytes is taken as the end of the entry. Any error ends the loop at once and
// leaves what was written so far for the caller to remove.
Error copyEntry(ZipEntryReader& entry, OutFile& out, std::vector<char>& buf) {
    for (;;) {
        Result<size_t> got = entry.read(buf.data(), buf.size());
        if (got.err) return got.err;
        if (got.value == 0) return Error();
        if (Error err = out.write(std::string_view(buf.data(), got.value))) return err;
    }
}

// A file whose copy failed is removed again, so that a half-written tool
// never counts as present on the next run.
void removePartial(const std::string& path) {
    // The error_code overload does not throw, and its result is dropped so that the caller still
    // returns the copy error.
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str())), ec);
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

        // The name is checked before anything is created on disk, for folder entries too.
        Result<std::string> target = zipEntryTarget(dest, entry.name);
        if (target.err) return target.err;
        if (entry.isDir) {
            (void)makeDirs(target.value, 0755);
            // A folder that could not be made is passed over: a file inside it makes its parents
            // again below and returns that error.
            continue;
        }
        if (Error err = makeDirs(parentPath(target.value), 0755)) return err;

        ZipEntryReader content;
        if (Error err = content.open(zip, entry)) return err;
        OutFile out;
        if (Error err = out.openTruncate(target.value, 0666)) return err;
        Error copyErr = copyEntry(content, out, buf);
        // The file is closed before removePartial runs, since Windows normally refuses to delete a
        // file that is open.
        Error closeErr = out.close();
        content.close();
        if (copyErr) {
            removePartial(target.value);
            return copyErr;
        }
        if (closeErr) return closeErr;
        if (log) log("Extracted: " + zipEntryBaseName(entry.name));
    }
}
