// Text of other programs that is not UTF-8, made UTF-8. One implementation
// per OS (ansi_text_win.cpp, ansi_text_posix.cpp).
#pragma once

#include <string>
#include <string_view>

// The system's ANSI code page: GetACP() on Windows; 1252 elsewhere, where
// the tools print UTF-8 anyway.
unsigned ansiCodePage();

// The bytes read in codePage, as UTF-8. On Windows the system converts them
// (MultiByteToWideChar); elsewhere the tables of common/code_page.h do.
std::string codePageToUtf8(std::string_view bytes, unsigned codePage);
