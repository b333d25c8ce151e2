/*
 * Finds files whose content is held online, judging by the attributes in the folder listing
 * without opening any file, and names the OneDrive folder a path lies in.
 */
#include "engine/toolchain/cloud_files.h"

#include "common/path.h"

const char* const kOnlineOnlyKitMessage =
    "The kit's files are online-only in OneDrive: choose 'Always keep on this device' for the folder, then flash "
    "again.";

bool isOnlineOnly(uint32_t attributes) {
    return (attributes & (kAttributeOffline | kAttributeRecallOnOpen | kAttributeRecallOnDataAccess)) != 0;
}

static void collectOnlineOnly(const std::string& dir, std::vector<std::string>& out) {
    Result<std::vector<DirEntry>> entries = listDir(dir);
    for (const DirEntry& e : entries.value) {
        const std::string path = joinPath({dir, e.name});
        // An online-only folder is reported as one entry and not entered, so its contents are not
        // listed separately.
        if (isOnlineOnly(e.attributes))
            out.push_back(path);
        else if (e.isDir)
            collectOnlineOnly(path, out);
    }
}

std::vector<std::string> onlineOnlyFiles(const std::string& dir) {
    std::vector<std::string> out;
    collectOnlineOnly(dir, out);
    return out;
}

static bool isSep(char c) { return c == '\\' || c == '/'; }

std::string oneDriveFolderOf(const std::string& path, const std::vector<std::string>& roots) {
    for (const std::string& root : roots)
        if (!root.empty() && isPathUnder(path, root)) return root;
    for (size_t start = 0; start < path.size();) {
        size_t end = start;
        while (end < path.size() && !isSep(path[end])) ++end;
        const std::string element = path.substr(start, end - start);
        // Whole elements are compared, with case: "C:\Users\a\OneDrive - Firm\Kit" gives
        // "C:\Users\a\OneDrive - Firm", while an element "OneDriveOld" does not match.
        if (element == "OneDrive" || element.rfind("OneDrive - ", 0) == 0) return path.substr(0, end);
        start = end + 1;
    }
    return "";
}
