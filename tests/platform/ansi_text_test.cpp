// The conversion of other programs' single-byte text: on Windows the
// system's own (MultiByteToWideChar), elsewhere the tables of
// common/code_page.h. The same cases hold for both, and on Windows every
// byte of the two tables is held to the system's conversion.
#include <gtest/gtest.h>

#include <string>

#include "common/code_page.h"
#include "platform/ansi_text.h"

TEST(CodePageToUtf8, GivesTheRightText) {
    struct Case {
        unsigned codePage;
        std::string bytes, text;
    };
    const Case cases[] = {
        {1252, "Acc\xe8s refus\xe9", "Acc\xc3\xa8s refus\xc3\xa9"},
        {1252, "C:\\Users\\J\xfcrgen \xd6lmann\\AppData", "C:\\Users\\J\xc3\xbcrgen \xc3\x96lmann\\AppData"},
        {850, "Acc\x8as refus\x82", "Acc\xc3\xa8s refus\xc3\xa9"},
        {850, "Zugriff verweigert: Gr\x94\xe1" "e", "Zugriff verweigert: Gr\xc3\xb6\xc3\x9f" "e"},
        {1252, "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(codePageToUtf8(c.bytes, c.codePage), c.text) << c.codePage;
}

#ifdef _WIN32
TEST(CodePageToUtf8, TheTablesAreWindowsOwn) {
    for (unsigned page : {1252u, 850u}) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string byte(1, static_cast<char>(b));
            EXPECT_EQ(singleByteToUtf8(byte, page), codePageToUtf8(byte, page)) << page << " byte " << b;
        }
    }
}
#endif
