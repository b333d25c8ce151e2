// What a person types at the virtual unit, one command a line:
//   c        one coin pulse        c 250   a burst of 250 coin pulses
//   b        one bill pulse        b 5     five bill pulses
//   s        hold the setup button at the next restart
//   r        restart               q       quit
//   h or ?   list the keys
#pragma once

#include <string_view>

#include "common/error.h"

namespace vunit {

struct KeyCommand {
    enum Kind { Nothing, Coin, Bill, HoldSetup, Restart, Quit, Help };
    Kind kind = Nothing;
    long count = 1;  // pulses, for Coin and Bill
};

// The most pulses one command sends: enough for any burst a person means,
// small enough that the clock moved on for them stays within hours.
inline constexpr long kMaxBurst = 100000;

// One typed line (without its line break). A blank line is Nothing; an
// unknown key or a count that is not a whole number from 1 to kMaxBurst is an
// error that says so.
Result<KeyCommand> parseKeyLine(std::string_view line);

// The list of keys, one line each.
const char* const* keyHelpLines();

} // namespace vunit
