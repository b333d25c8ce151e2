/*
 * Joins relative names to the tree locations compiled in as macros, passing through hostPath()
 * those that this process opens itself.
 */
#include "support/source_path.h"

std::string sourcePath(const std::string& rel) { return hostPath(TALLY_SOURCE_DIR) + "/" + rel; }

std::string sourceTreePath(const std::string& rel) { return std::string(TALLY_SOURCE_DIR) + "/" + rel; }

std::string buildTreePath(const std::string& rel) { return std::string(TALLY_BINARY_DIR) + "/" + rel; }

std::string appExePath() { return hostPath(TALLY_APP_EXE); }
