// The fake String must behave as the Arduino cores' String where the sketch
// leans on it: indexes past the end, swapped substring bounds, atol-style
// numbers. If it did not, the sketch tests would pass against a kinder String
// than the board has.
#include <gtest/gtest.h>

#include <Arduino.h>

TEST(FakeString, IndexesPastTheEndGiveZeroOrMinusOne) {
    String s("abc");
    EXPECT_EQ(s.charAt(3), 0);
    EXPECT_EQ(s[10], 0);
    EXPECT_EQ(s.indexOf('a', 3), -1);
    EXPECT_EQ(s.indexOf(String("c"), 7), -1);
    EXPECT_EQ(s.indexOf(':'), -1);
    EXPECT_EQ(s.indexOf(String("bc")), 1);
}

TEST(FakeString, SubstringSwapsAndClamps) {
    String s("abcdef");
    EXPECT_EQ(s.substring(4, 1), "bcd");
    EXPECT_EQ(s.substring(2, 100), "cdef");
    EXPECT_EQ(s.substring(6), "");
    EXPECT_EQ(s.substring(9, 12), "");
}

TEST(FakeString, ToIntReadsLikeAtol) {
    struct Case {
        const char* text;
        long value;
    } cases[] = {{"5X", 5}, {"-3", -3}, {"+7", 7}, {"RELAY", 0}, {"", 0}, {" 12", 12}, {"1 2", 1}};
    for (const auto& c : cases) EXPECT_EQ(String(c.text).toInt(), c.value) << c.text;
}

TEST(FakeString, EditsInPlace) {
    String s("  Gp io 5 \t\r\n");
    s.trim();
    EXPECT_EQ(s, "Gp io 5");
    s.toUpperCase();
    s.replace(" ", "");
    EXPECT_EQ(s, "GPIO5");
    String url("http://x//");
    while (url.endsWith("/")) url.remove(url.length() - 1);
    EXPECT_EQ(url, "http://x");
}

TEST(FakeString, HoldsAnyByteAndBuildsWithPlus) {
    String s = String::fromBytes(std::string("a\0b", 3));
    EXPECT_EQ(s.length(), 3u);
    s += '\xff';
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(String("pin=") + 12 + " " + String(-1) + '!', "pin=12 -1!");
    EXPECT_EQ("x" + String("y"), "xy");
    EXPECT_EQ(String(0xABCu, HEX), "abc");
}
