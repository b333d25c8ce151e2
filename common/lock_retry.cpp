/*
 * Repeats a failing call with growing pauses; only the pauses count against the budget, not the
 * time the calls take.
 */
#include "common/lock_retry.h"

std::chrono::milliseconds lockRetryDelay(unsigned retry) {
    constexpr std::chrono::milliseconds kFirst{25}, kLongest{1000};
    std::chrono::milliseconds delay = kFirst;
    // Stopping at the cap keeps a large retry from overflowing: 800 doubles to 1600, returned as
    // 1000.
    for (unsigned i = 0; i < retry && delay < kLongest; ++i) delay *= 2;
    return delay < kLongest ? delay : kLongest;
}

uint32_t retryWhileHeld(const std::function<uint32_t()>& attempt, const std::function<bool(uint32_t)>& isHeld,
                        std::chrono::milliseconds budget,
                        const std::function<void(std::chrono::milliseconds)>& sleep) {
    std::chrono::milliseconds slept{0};
    for (unsigned retry = 0;; ++retry) {
        const uint32_t code = attempt();
        if (code == 0 || !isHeld(code)) return code;
        const std::chrono::milliseconds delay = lockRetryDelay(retry);
        // With a budget of 10000 ms, 14 pauses sum to 9575, and the next 1000 would pass it.
        if (slept + delay > budget) return code;
        sleep(delay);
        slept += delay;
    }
}
