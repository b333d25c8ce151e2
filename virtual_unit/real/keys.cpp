/*
 * Turns one typed line into a KeyCommand or an error text, and supplies the help lines. The first
 * word picks the command; only c and b go on to read a count. Since the kind is set before the
 * count is checked, an error can come with a kind already filled in, so callers look at err first.
 */
#include "keys.h"

#include <string>

#include "common/text.h"

namespace vunit {

Result<KeyCommand> parseKeyLine(std::string_view line) {
    Result<KeyCommand> r;
    std::string text = trimSpace(line);
    if (text.empty()) return r;

    // Without a blank the whole text is the key, so "c5" is an unknown key and not five pulses.
    size_t space = text.find_first_of(" \t");
    std::string key = text.substr(0, space);
    std::string arg = space == std::string::npos ? std::string() : trimSpace(std::string_view(text).substr(space));

    KeyCommand& c = r.value;
    if (key == "c" || key == "b") {
        c.kind = key == "c" ? KeyCommand::Coin : KeyCommand::Bill;
        if (arg.empty()) return r;
        long n = 0;
        for (char ch : arg) {
            // The limit is tested before another digit is added, so n stays at or below 1000009
            // and cannot overflow however many digits are typed. "250" runs through 2, 25 and 250;
            // "12x" ends as -1 and is refused below, as is "0".
            if (ch < '0' || ch > '9' || n > kMaxBurst) {
                n = -1;
                break;
            }
            n = n * 10 + (ch - '0');
        }
        if (n < 1 || n > kMaxBurst) {
            r.err = Error("\"" + text + "\": the count of pulses is a whole number from 1 to " +
                          std::to_string(kMaxBurst));
            return r;
        }
        c.count = n;
        return r;
    }
    if (!arg.empty()) {
        r.err = Error("\"" + text + "\": " + key + " takes no count");
        return r;
    }
    if (key == "s") c.kind = KeyCommand::HoldSetup;
    else if (key == "r") c.kind = KeyCommand::Restart;
    else if (key == "q") c.kind = KeyCommand::Quit;
    else if (key == "h" || key == "?") c.kind = KeyCommand::Help;
    else r.err = Error("unknown key \"" + text + "\" (h lists the keys)");
    return r;
}

// The closing nullptr is what ends the caller's loop. The array is static, so the pointer stays
// valid after the return.
const char* const* keyHelpLines() {
    static const char* const lines[] = {
        "keys, each followed by Enter:",
        "  c       one coin pulse       c N   a burst of N coin pulses",
        "  b       one bill pulse       b N   a burst of N bill pulses",
        "  s       hold the setup button at the next restart",
        "  r       restart the unit     q     quit",
        nullptr,
    };
    return lines;
}

} // namespace vunit
