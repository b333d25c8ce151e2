// Files of the source and build trees, as the running test sees them.
//
// Where the trees are is compiled into source_path.cpp alone: every other test
// file then compiles to the same thing in any checkout, and a compiler cache
// filled by one checkout serves the next.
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
std::string sourcePath(const std::string& rel);

// rel (slash separated) inside the source tree, as the build gave it: for
// commands run on the build machine's side (outside Wine).
std::string sourceTreePath(const std::string& rel);

// rel (slash separated) inside the build tree, as the build gave it.
std::string buildTreePath(const std::string& rel);

// The product's executable in the build tree, usable from this process.
std::string appExePath();
