#include <gtest/gtest.h>

#include <string>

#include "common/code_page.h"

TEST(SingleByteToUtf8, Reads1252And850) {
    struct Case {
        unsigned codePage;
        std::string bytes, text;
    };
    const Case cases[] = {
        {1252, "Acc\xe8s refus\xe9", "Acc\xc3\xa8s refus\xc3\xa9"},
        {1252, "C:\\Users\\J\xfcrgen \xd6lmann\\Desktop", "C:\\Users\\J\xc3\xbcrgen \xc3\x96lmann\\Desktop"},
        {1252, "Gr\xf6\xdf" "e \x80 \x84" "x\x93", "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xe2\x80\x9e" "x\xe2\x80\x9c"},
        {1252, "\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},  // unassigned: kept as U+0081...
        {850, "Acc\x8as refus\x82", "Acc\xc3\xa8s refus\xc3\xa9"},
        {850, "Gr\x94\xe1" "e, \x84nderung, \x9a" "ber", "Gr\xc3\xb6\xc3\x9f" "e, \xc3\xa4nderung, \xc3\x9c" "ber"},
        {850, "\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},  // box drawing
        {850, "plain ASCII\t1%", "plain ASCII\t1%"},
        {437, "x\x81y", "x\xef\xbf\xbdy"},  // a page without a table
    };
    for (const Case& c : cases) EXPECT_EQ(singleByteToUtf8(c.bytes, c.codePage), c.text) << c.codePage << " " << c.bytes;
}
