/*
 * Keeps no ticking counter: millis() subtracts the start that boot() took from the PC's clock,
 * adds moved_, and wraps to 0 after 2^32 ms, about 49.7 days.
 */
#include "clock.h"

#include <ctime>

namespace vunit {

uint64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

UnitClock::UnitClock() : bootAt_(monotonicMs()) {}

void UnitClock::boot() {
    bootAt_ = monotonicMs();
    moved_ = 0;
}

uint32_t UnitClock::millis() const { return static_cast<uint32_t>(monotonicMs() - bootAt_ + moved_); }

void UnitClock::moveOn(uint32_t ms) { moved_ += ms; }

} // namespace vunit
