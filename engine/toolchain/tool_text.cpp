/*
 * Judges each line as a whole: one invalid UTF-8 sequence sends all of it through the code-page
 * conversion.
 */
#include "engine/toolchain/tool_text.h"

#include "common/code_page.h"
#include "common/utf8.h"
#include "platform/ansi_text.h"

void appendToolLineText(std::string& out, std::string_view line) {
    if (isValidUtf8(line))
        out.append(line);
    else
        out.append(codePageToUtf8(line, ansiCodePage()));
}
