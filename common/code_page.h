// Text in the old single-byte code pages of Windows. The programs the
// command-line tool runs do not all write UTF-8: gcc and the Python tools
// write paths and messages in the system's ANSI code page (1252 on a
// Western European PC), so "Accès refusé" arrives as "Acc\xe8s refus\xe9".
#pragma once

#include <string>
#include <string_view>

// The bytes read in code page 1252 (Windows Western European) or 850 (the
// OEM page of the Western European console), as UTF-8; as Windows does, the
// five bytes that 1252 leaves unassigned stand for U+0081 and the like. In
// any other code page each byte above 0x7F becomes U+FFFD.
std::string singleByteToUtf8(std::string_view bytes, unsigned codePage);
