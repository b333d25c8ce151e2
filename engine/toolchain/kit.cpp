#include "engine/toolchain/kit.h"

#include "common/path.h"
#include "platform/fs.h"

std::string kitIndexDir(const ToolFolders& folders) { return joinPath({folders.downloads, "index"}); }

bool isIndexFileName(const std::string& name) {
    if (name.find("index") == std::string::npos) return false;
    return name.ends_with(".json") || name.ends_with(".json.sig");
}

Error seedIndexFromKit(const ToolFolders& folders, const LogSink& log) {
    const std::string from = kitIndexDir(folders);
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
        const std::string part = to + ".part";
        if (Error err = writeFile(part, bytes.value, 0644)) return err;
        if (Error err = renameFile(part, to)) return err;
        ++copied;
    }
    if (copied > 0) log("Board index copied from the kit (" + std::to_string(copied) + " files)");
    return Error();
}

Error keepIndexInKit(const ToolFolders& folders) {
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
        if (!kept.err && kept.value == bytes.value) continue;
        if (Error err = makeDirs(kit, 0755)) return err;
        const std::string part = to + ".part";
        if (Error err = writeFile(part, bytes.value, 0644)) return err;
        if (Error err = renameFile(part, to)) return err;
    }
    return Error();
}

uint64_t folderSize(const std::string& path) {
    Result<std::vector<DirEntry>> entries = listDir(path);
    if (entries.err) return 0;
    uint64_t total = 0;
    for (const DirEntry& e : entries.value) total += e.isDir ? folderSize(joinPath({path, e.name})) : e.size;
    return total;
}
