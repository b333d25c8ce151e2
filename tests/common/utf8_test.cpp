#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"

TEST(IsValidUtf8, TakesWellFormedTextOnly) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"Compiling sketch...", true},
        {"Acc\xc3\xa8s refus\xc3\xa9", true},
        {"\xe2\x82\xac 5", true},
        {"\xf0\x9f\x98\x80", true},
        {"Acc\xe8s refus\xe9", false},      // code page 1252
        {"Gr\x94\xe1" "e", false},           // code page 850
        {"\xc3", false},                     // cut short
        {"\xc3(", false},                    // not a continuation byte
        {"\xc0\xaf", false},                 // overlong "/"
        {"\xe0\x80\xaf", false},             // overlong, three bytes
        {"\xed\xa0\x80", false},             // a surrogate
        {"\xf4\x90\x80\x80", false},         // above U+10FFFF
        {"\xff", false},
        {"\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}
