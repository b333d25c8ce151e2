// The conversion of other programs' single-byte text on Windows is the
// system's own (MultiByteToWideChar); elsewhere the tables of
// common/code_page.h, which tests/common/code_page_test.cpp checks. Here
// every byte of those tables is held to the system's conversion.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "common/code_page.h"
#include "platform/ansi_text.h"

TEST(CodePageToUtf8, TheTablesAreWindowsOwn) {
    for (unsigned page : {1252u, 850u}) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string byte(1, static_cast<char>(b));
            EXPECT_EQ(singleByteToUtf8(byte, page), codePageToUtf8(byte, page)) << page << " byte " << b;
        }
    }
    // A whole line, as the runner hands it over.
    EXPECT_EQ(codePageToUtf8("C:\\Users\\J\xfcrgen: Acc\xe8s refus\xe9", 1252),
              "C:\\Users\\J\xc3\xbcrgen: Acc\xc3\xa8s refus\xc3\xa9");
    EXPECT_EQ(codePageToUtf8("", 1252), "");
}

#endif
