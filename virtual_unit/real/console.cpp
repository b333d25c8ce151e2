#include "console.h"

#include <cerrno>
#include <unistd.h>

namespace vunit {

void printLine(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nobody reads the console any more: the unit runs on
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void say(std::string_view text) {
    std::string line = "[unit] ";
    line += text;
    printLine(line);
}

void LineCollector::put(char c) {
    if (c == '\r') return;
    if (c == '\n') {
        printLine(partial_);
        partial_.clear();
        return;
    }
    // A board's console has no notion of a line too long; the PC keeps one
    // line from growing without bound all the same.
    if (partial_.size() >= 65536) flush();
    partial_.push_back(c);
}

void LineCollector::flush() {
    if (partial_.empty()) return;
    printLine(partial_);
    partial_.clear();
}

} // namespace vunit
