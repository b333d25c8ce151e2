/*
 * Pins the exact text of three helpers: the quoting of one string, the layout of a small object,
 * and the repair of broken UTF-8. Results are compared whole with literals, so a changed escape
 * form or indent fails here.
 */
#include <gtest/gtest.h>

#include "launcher/json_form.h"

struct QuoteCase {
    const char* name;
    // A std::string, so the nul case can hold three bytes with a zero in the middle; a char
    // pointer would end at it.
    std::string input;
    std::string expected;
};

TEST(JsonQuote, EscapesAsTheFileFormDemands) {
    const QuoteCase cases[] = {
        {"plain", "COM3", "\"COM3\""},
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"windows path", "C:\\Tools\\x", "\"C:\\\\Tools\\\\x\""},
        {"lf cr tab", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {"other controls", std::string("\x01\x08\x0c\x1f", 4), "\"\\u0001\\u0008\\u000c\\u001f\""},
        {"nul", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"html characters", "<a&b>", "\"\\u003ca\\u0026b\\u003e\""},
        {"line separators", "x\xE2\x80\xA8y\xE2\x80\xA9z", "\"x\\u2028y\\u2029z\""},
        {"valid multibyte kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"del kept", "\x7f", "\"\x7f\""},
        {"lone continuation", "a\x80z", "\"a\\ufffdz\""},
        {"truncated sequence", "a\xE2\x82", "\"a\\ufffd\\ufffd\""},
        {"overlong slash", "\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"invalid lead byte", "\xFF", "\"\\ufffd\""},
    };
    for (const QuoteCase& c : cases) EXPECT_EQ(jsonQuote(c.input), c.expected) << c.name;
}

TEST(JsonObjectWriter, LaysOutOneMemberPerLineWithoutFinalNewline) {
    JsonObjectWriter w;
    w.addString("state", "running");
    w.addInteger("exit_code", -12);
    EXPECT_EQ(w.finish(), "{\n  \"state\": \"running\",\n  \"exit_code\": -12\n}");
}

TEST(ToValidUtf8, ReplacesEachInvalidByte) {
    EXPECT_EQ(toValidUtf8("ok\xC3\xA9"), "ok\xC3\xA9");
    // EF BF BD is U+FFFD itself, where jsonQuote writes an escape.
    EXPECT_EQ(toValidUtf8("a\xFF\xFE"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}
