// The virtual unit's millisecond clock: the PC's monotonic clock since the
// unit's last boot, so that millis() starts at 0 with every boot as on a
// board, plus whatever it was moved on (see moveOn).
#pragma once

#include <cstdint>

namespace vunit {

// The PC's monotonic clock in milliseconds (not the unit's).
uint64_t monotonicMs();

class UnitClock {
public:
    UnitClock();
    // millis() reads 0 again.
    void boot();
    // The board's 32-bit millisecond counter.
    uint32_t millis() const;
    // Moves the unit's clock on by ms at once: the time pulses from the
    // keyboard would have taken on a real coin acceptor.
    void moveOn(uint32_t ms);

private:
    uint64_t bootAt_;
    uint64_t moved_ = 0;
};

} // namespace vunit
