// The virtual unit's console: standard output, one whole line per write, so
// that the firmware's serial lines and the unit's own lines never run into
// each other, also when a pipe reads them.
#pragma once

#include <string>
#include <string_view>

namespace vunit {

// Writes text and a line break to standard output in one go.
void printLine(std::string_view text);

// A line of the virtual board itself (relay, LEDs, keys, network), marked
// "[unit] " so that it stands apart from the firmware's serial console.
void say(std::string_view text);

// The firmware's serial bytes, printed a whole line at a time. CR is dropped;
// what follows the last line break waits for the next one.
class LineCollector {
public:
    void put(char c);
    // Prints what waits, if anything, as a line of its own.
    void flush();

private:
    std::string partial_;
};

} // namespace vunit
