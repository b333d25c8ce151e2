// What every fuzz target includes. A target is one source file defining
// LLVMFuzzerTestOneInput; the same file is built twice: with libFuzzer
// (make fuzz) and into the replay test, which feeds it the committed corpus
// and the crash inputs (tests/fuzz/CMakeLists.txt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

#include "common/path.h"
#include "platform/fs.h"

// A broken invariant. Under libFuzzer it aborts, so that the input is kept
// as a crash; in the replay test it throws, and the test names the input.
struct FuzzCheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fuzzCheckFailed(const char* what, const char* file, int line) {
    std::string msg = std::string(file) + ":" + std::to_string(line) + ": invariant broken: " + what;
#ifdef TALLY_FUZZ_REPLAY
    throw FuzzCheckFailure(msg);
#else
    std::fprintf(stderr, "%s\n", msg.c_str());
    std::abort();
#endif
}

#define FUZZ_CHECK(cond)                                           \
    do {                                                           \
        if (!(cond)) fuzzCheckFailed(#cond, __FILE__, __LINE__);   \
    } while (0)

inline std::string_view asText(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Takes an input apart: leading bytes as small numbers, then texts.
class FuzzInput {
public:
    explicit FuzzInput(std::string_view bytes) : rest_(bytes) {}
    // The next byte, or 0 when none is left.
    uint8_t byte() {
        if (rest_.empty()) return 0;
        uint8_t b = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    // Up to the next NUL byte (dropped), or all that is left.
    std::string_view field() {
        size_t nul = rest_.find('\0');
        std::string_view f = rest_.substr(0, nul);
        rest_.remove_prefix(nul == std::string_view::npos ? rest_.size() : nul + 1);
        return f;
    }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

// A file of this process's own, for the targets whose code under test reads
// files; removed when the process ends. In memory (/dev/shm) where there is
// such a folder: rewriting a file on disk thousands of times a second is
// slow on some file systems.
class ScratchFile {
public:
    explicit ScratchFile(const char* tag)
        : path_(joinPath({pathExists("/dev/shm") ? "/dev/shm" : tempDir(),
                          "tally-fuzz-" + std::string(tag) + "-" + std::to_string(getpid())})) {}
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
