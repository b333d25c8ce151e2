/*
 * Sends the line and its end to descriptor 1, going on after a partial write until nothing is
 * left.
 */
#include "platform/console.h"

#include <string>
#include <unistd.h>

void consoleLine(std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t n = ::write(1, rest.data(), rest.size());
        if (n <= 0) return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}
