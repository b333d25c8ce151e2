// A line of the tool's output as text for the job log and the window. The
// command-line tool itself writes UTF-8, but the compilers and the Python
// upload tools it runs write paths and system messages in the ANSI code
// page; such a line is converted, so "Acc\xe8s refus\xe9" shows as
// "Accès refusé" rather than as replacement characters.
//
// The console's OEM code page, which cmd.exe writes in (the ESP32 core's
// "cmd /c" copy hooks), is not guessed at: a line of either single-byte page
// is valid in the other, so no test of its bytes can tell the two apart, and
// a wrong guess would garble the lines that matter (gcc's and esptool's).
#pragma once

#include <string>
#include <string_view>

// Appends line to out as it is when it is valid UTF-8, else read in the
// ANSI code page.
void appendToolLineText(std::string& out, std::string_view line);
