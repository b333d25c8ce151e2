#include "platform/ansi_text.h"

#include "common/code_page.h"

unsigned ansiCodePage() { return 1252; }

std::string codePageToUtf8(std::string_view bytes, unsigned codePage) { return singleByteToUtf8(bytes, codePage); }
