// Waiting out a file that another program holds for a moment. On Windows a
// virus scanner or the search indexer opens each new file shortly after it
// is written; while it does, renaming, replacing, deleting or re-creating
// the file fails with access denied or a sharing or lock violation, and
// succeeds again a second or two later.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// How long an operation keeps trying a file that is held, in sleeps.
inline constexpr std::chrono::milliseconds kLockRetryBudget{10000};

// The pause before retry number retry (0 for the first): 25 ms, doubled each
// time up to 1 s.
std::chrono::milliseconds lockRetryDelay(unsigned retry);

// Runs attempt, which returns 0 on success or a system error code, until it
// succeeds, fails with a code that isHeld does not take for a held file, or
// the pauses would pass budget; sleep makes each pause. Returns the last
// code.
uint32_t retryWhileHeld(const std::function<uint32_t()>& attempt, const std::function<bool(uint32_t)>& isHeld,
                        std::chrono::milliseconds budget,
                        const std::function<void(std::chrono::milliseconds)>& sleep);
