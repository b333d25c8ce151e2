/*
 * Makes a uniquely named folder under the system's temporary one and deletes it on destruction.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "common/path.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter separates folders made within one clock tick.
    path_ = joinPath({tempDir(), "tally-test-" + std::to_string(stamp) + "-" + std::to_string(counter++)});
    (void)makeDirs(path_, 0755);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The char8_t cast has the path read as UTF-8; the error_code overload reports failure without
    // throwing.
    fs::remove_all(fs::path(reinterpret_cast<const char8_t*>(path_.c_str())), ec);
}

std::string TempDir::file(const std::string& rel) const { return joinPath({path_, rel}); }
