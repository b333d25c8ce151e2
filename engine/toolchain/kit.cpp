/*
 * Passes index files between the kit's index folder and the tool's data folder, so that a pinned
 * release can be found through whichever copy lists it. seedIndexFromKit fills gaps in the data
 * folder, useIndexListing puts the kit's copy in place of one that lacks a release, and
 * keepIndexInKit brings the data folder's files back to the kit. The files themselves are the only
 * state they share, and they are written through replaceWhole.
 */
#include "engine/toolchain/kit.h"

#include "common/path.h"
#include "platform/fs.h"

namespace {

// Writes bytes to the file at to whole: under a temporary name, then
// renamed into place.
Error replaceWhole(const std::string& to, const std::string& bytes) {
    if (Error err = makeDirs(parentPath(to), 0755)) return err;
    // The temporary file lies beside its target, so the rename stays within one folder. If the
    // write fails, the target keeps its earlier content.
    const std::string part = to + ".part";
    if (Error err = writeFile(part, bytes, 0644)) return err;
    return renameFile(part, to);
}

// Whether the index text lists every release of releases that it is the
// index of.
bool listsItsReleases(const std::string& fileName, const std::string& text, const std::vector<PinnedRelease>& releases) {
    // An index that belongs to none of the releases passes, since there is nothing it would have
    // to list.
    for (const PinnedRelease& r : releases)
        if (r.indexFile == fileName && !indexLists(text, r)) return false;
    return true;
}

}  // namespace

std::string kitIndexDir(const ToolFolders& folders) { return joinPath({folders.downloads, "index"}); }

bool isIndexFileName(const std::string& name) {
    if (name.find("index") == std::string::npos) return false;
    // The test on the ending also keeps out the ".part" and ".before-kit" files that replaceWhole
    // and useIndexListing leave beside an index.
    return name.ends_with(".json") || name.ends_with(".json.sig");
}

Error seedIndexFromKit(const ToolFolders& folders, const LogSink& log) {
    const std::string from = kitIndexDir(folders);
    // A workspace without index copies is a normal case, not an error.
    if (!pathExists(from)) return Error();
    Result<std::vector<DirEntry>> entries = listDir(from);
    if (entries.err) return entries.err;
    int copied = 0;
    for (const DirEntry& e : entries.value) {
        if (e.isDir || !isIndexFileName(e.name)) continue;
        const std::string to = joinPath({folders.data, e.name});
        if (pathExists(to)) continue;
        if (Error err = makeDirs(folders.data, 0755)) return err;
        Result<std::string> bytes = readFile(joinPath({from, e.name}));
        if (bytes.err) return bytes.err;
        if (Error err = replaceWhole(to, bytes.value)) return err;
        ++copied;
    }
    if (copied > 0) log("Board index copied from the kit (" + std::to_string(copied) + " files)");
    return Error();
}


Error keepIndexInKit(const ToolFolders& folders, const std::vector<PinnedRelease>& releases) {
    if (!pathExists(folders.data)) return Error();
    Result<std::vector<DirEntry>> entries = listDir(folders.data);
    if (entries.err) return entries.err;
    const std::string kit = kitIndexDir(folders);
    for (const DirEntry& e : entries.value) {
        if (e.isDir || !isIndexFileName(e.name)) continue;
        Result<std::string> bytes = readFile(joinPath({folders.data, e.name}));
        if (bytes.err) return bytes.err;
        const std::string to = joinPath({kit, e.name});
        Result<std::string> kept = readFile(to);
        // Unchanged files are not rewritten. A kit copy that cannot be read counts as absent, and
        // then the data folder's file is copied even if it lists none of the releases.
        if (!kept.err && kept.value == bytes.value) continue;
        if (!kept.err && !listsItsReleases(e.name, bytes.value, releases)) continue;
        if (Error err = replaceWhole(to, bytes.value)) return err;
    }
    return Error();
}

Result<std::vector<PinnedRelease>> useIndexListing(const ToolFolders& folders, const std::vector<PinnedRelease>& releases,
                                                   bool updated, const LogSink& log) {
    Result<std::vector<PinnedRelease>> unlisted;
    for (const PinnedRelease& r : releases) {
        const std::string head = "Index for " + r.text() + ": ";
        const std::string own = joinPath({folders.data, r.indexFile});
        // Read anew for each release: when two share an index file and the first brought in the
        // kit's copy, the second is judged by that copy.
        Result<std::string> pc = readFile(own);
        if (!pc.err && indexLists(pc.value, r)) {
            log(head + "this PC's " + r.indexFile + (updated ? ", updated now" : ", not updated"));
            continue;
        }
        Result<std::string> kit = readFile(joinPath({kitIndexDir(folders), r.indexFile}));
        // With neither, the tool fetches the index itself before its next
        // command, or says why it cannot.
        if (pc.err && kit.err) continue;
        if (kit.err || !indexLists(kit.value, r)) {
            log(head + (pc.err ? "this PC has no " + r.indexFile : "this PC's " + r.indexFile + " does not list it") +
                (kit.err ? ", and the kit has none" : ", nor does the kit's"));
            // Only a release whose index was read here and lacks it is returned. With no index on
            // this PC it is left out, as the tool can still fetch one.
            if (!pc.err) unlisted.value.push_back(r);
            continue;
        }
        std::string aside;
        if (!pc.err) {
            aside = own + ".before-kit";
            // The PC's copy is saved before its place is overwritten, so a failure in between
            // loses nothing.
            if ((unlisted.err = replaceWhole(aside, pc.value))) return unlisted;
        }
        if ((unlisted.err = replaceWhole(own, kit.value))) return unlisted;
        // A signature goes with its index: the kit's, or none.
        const std::string sig = own + ".sig";
        Result<std::string> kitSig = readFile(joinPath({kitIndexDir(folders), r.indexFile + ".sig"}));
        if (!kitSig.err) {
            if ((unlisted.err = replaceWhole(sig, kitSig.value))) return unlisted;
        } else if (pathExists(sig)) {
            // The old signature was made for the index just replaced and would not match the
            // kit's, so it is moved out of the way.
            if ((unlisted.err = renameFile(sig, sig + ".before-kit"))) return unlisted;
        }
        log(head + "the kit's " + r.indexFile + ", as this PC's " + (pc.err ? "is missing" : "does not list it (kept as " + aside + ")"));
    }
    return unlisted;
}

uint64_t folderSize(const std::string& path) {
    Result<std::vector<DirEntry>> entries = listDir(path);
    // A subfolder that cannot be listed also counts as 0, so the total can be lower than the real
    // size but gives no error.
    if (entries.err) return 0;
    uint64_t total = 0;
    for (const DirEntry& e : entries.value) total += e.isDir ? folderSize(joinPath({path, e.name})) : e.size;
    return total;
}
