/*
 * Maps the name of an archive entry to a path under the destination folder, or refuses it with the
 * reason. The whole name is tested first, then its elements are joined again one by one with the
 * platform's separator.
 */
#include "engine/zip_path.h"

#include "common/path.h"

static Error refused(const std::string& name, const char* why) {
    return Error("refused zip entry \"" + name + "\": " + why + "; it could land outside the destination folder");
}

Result<std::string> zipEntryTarget(const std::string& dest, const std::string& name) {
    Result<std::string> r;
    if (name.empty()) r.err = refused(name, "empty name");
    else if (name.find('\0') != std::string::npos) r.err = refused(name, "NUL byte in the name");
    else if (name.find('\\') != std::string::npos) r.err = refused(name, "backslash separator");
    else if (name.find(':') != std::string::npos) r.err = refused(name, "drive letter or colon");
    else if (name.front() == '/') r.err = refused(name, "absolute path");
    if (r.err) return r;

    std::string rel;
    size_t start = 0;
    // With <=, a name ending in a slash gives one last empty element, which is skipped: "a//./b/"
    // leaves a and b.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string element = name.substr(start, slash - start);
        start = slash + 1;
        if (element.empty() || element == ".") continue;
        // Refused wherever it stands, even in "a/../b", which would stay inside.
        if (element == "..") {
            r.err = refused(name, "\"..\" element");
            return r;
        }
        if (!rel.empty()) rel += kPathSeparator;
        rel += element;
    }
    r.value = joinPath({dest, rel});
    return r;
}

// A name that ends in a separator gives an empty text.
std::string zipEntryBaseName(const std::string& name) {
    size_t at = name.find_last_of("/\\");
    return at == std::string::npos ? name : name.substr(at + 1);
}
