// Files of the source and build trees, as the running test sees them.
#pragma once

#include <string>

// A path given at build time, usable from this process: under Wine the
// Linux root is drive Z:.
inline std::string hostPath(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
    return path;
}

// rel (slash separated) inside the source tree.
inline std::string sourcePath(const std::string& rel) { return hostPath(TALLY_SOURCE_DIR) + "/" + rel; }
