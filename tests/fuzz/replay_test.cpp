// Replays the committed fuzz inputs as ordinary tests: for each target every
// file of tests/fuzz/corpus/<target>/ and tests/fuzz/crashes/<target>/. A
// broken invariant fails the test with the input's path; a sanitizer report
// ends the process, and the path is printed first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define TALLY_HAVE_SANITIZER 1
#endif

#include "fuzz_replay.h"
#include "fuzz_target.h"
#include "platform/fs.h"
#include "support/source_path.h"

// Test names and messages show a target by its name.
void PrintTo(const FuzzTargetEntry& target, std::ostream* os) { *os << target.name; }

namespace {

namespace fs = std::filesystem;

std::string currentInput;

void sayCurrentInput() {
    if (!currentInput.empty()) std::fprintf(stderr, "fuzz replay: the input was %s\n", currentInput.c_str());
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public testing::TestWithParam<FuzzTargetEntry> {};

TEST_P(FuzzReplay, CorpusAndCrashInputs) {
#ifdef TALLY_HAVE_SANITIZER
    __sanitizer_set_death_callback(sayCurrentInput);
#endif
    const FuzzTargetEntry& target = GetParam();
    std::vector<std::string> corpus = filesIn(sourcePath("tests/fuzz/corpus/") + target.name);
    ASSERT_FALSE(corpus.empty()) << "no corpus for " << target.name;
    std::vector<std::string> inputs = corpus;
    for (const std::string& crash : filesIn(sourcePath("tests/fuzz/crashes/") + target.name)) inputs.push_back(crash);

    for (const std::string& path : inputs) {
        Result<std::string> bytes = readFile(path);
        ASSERT_FALSE(bytes.err) << bytes.err.text();
        currentInput = path;
        try {
            target.run(reinterpret_cast<const uint8_t*>(bytes.value.data()), bytes.value.size());
        } catch (const FuzzCheckFailure& failure) {
            ADD_FAILURE() << path << ": " << failure.what();
        }
    }
    currentInput.clear();
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(kFuzzTargets),
                         [](const testing::TestParamInfo<FuzzTargetEntry>& info) { return std::string(info.param.name); });

}  // namespace
