// Text for the console a program was started from. The Windows build is a
// GUI program, which gets no console of its own: it writes to the standard
// output it was given (a pipe or a file), or else to the console of the
// process that started it, when there is one. One implementation per OS
// (console_posix.cpp, console_win.cpp).
#pragma once

#include <string_view>

// Writes one line (UTF-8, without its line end) followed by a line end;
// nothing when there is nowhere to write. Failures are ignored.
void consoleLine(std::string_view line);
