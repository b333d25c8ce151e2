#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "common/lock_retry.h"

using std::chrono::milliseconds;

namespace {

constexpr uint32_t kHeld = 32, kOther = 2;

// Attempts that give the codes in turn (the last one for good), and the
// pauses made between them.
struct Attempts {
    uint32_t result = 0;
    int attempts = 0;
    std::vector<milliseconds> pauses;
    milliseconds slept{0};
};

Attempts runWith(std::vector<uint32_t> codes, milliseconds budget = kLockRetryBudget) {
    Attempts run;
    run.result = retryWhileHeld(
        [&] {
            const size_t at = static_cast<size_t>(run.attempts++);
            return at < codes.size() ? codes[at] : codes.back();
        },
        [](uint32_t code) { return code == kHeld; }, budget,
        [&](milliseconds ms) {
            run.pauses.push_back(ms);
            run.slept += ms;
        });
    return run;
}

}  // namespace

TEST(RetryWhileHeld, TriesAgainOnlyWhileTheFileIsHeld) {
    struct Case {
        const char* what;
        std::vector<uint32_t> codes;
        uint32_t result;
        int attempts;
    };
    const Case cases[] = {
        {"success at once", {0}, 0, 1},
        {"held twice, then free", {kHeld, kHeld, 0}, 0, 3},
        {"another error is not waited for", {kOther}, kOther, 1},
        {"held, then another error", {kHeld, kOther}, kOther, 2},
    };
    for (const Case& c : cases) {
        Attempts run = runWith(c.codes);
        EXPECT_EQ(run.result, c.result) << c.what;
        EXPECT_EQ(run.attempts, c.attempts) << c.what;
        EXPECT_EQ(run.pauses.size(), static_cast<size_t>(c.attempts - 1)) << c.what;
    }
}

TEST(RetryWhileHeld, GivesUpWithTheLastErrorWithinTheBudget) {
    Attempts run = runWith({kHeld});
    EXPECT_EQ(run.result, kHeld);
    EXPECT_LE(run.slept, kLockRetryBudget);
    // Close to the whole budget: the next pause would have passed it.
    EXPECT_GT(run.slept + lockRetryDelay(static_cast<unsigned>(run.pauses.size())), kLockRetryBudget);
    // Short pauses first, for the scanner that lets go at once; never more
    // than a second, so a file let go is noticed soon.
    ASSERT_GE(run.pauses.size(), 3u);
    EXPECT_EQ(run.pauses[0], milliseconds(25));
    EXPECT_EQ(run.pauses[1], milliseconds(50));
    for (milliseconds p : run.pauses) EXPECT_LE(p, milliseconds(1000));

    Attempts none = runWith({kHeld}, milliseconds(0));
    EXPECT_EQ(none.attempts, 1);
    EXPECT_TRUE(none.pauses.empty());
}
