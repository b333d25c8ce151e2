/*
 * Pins down the quoting that lets a Windows program's argument parser give back exactly the
 * arguments passed in, first for single arguments, then for a whole command line.
 */
#include <gtest/gtest.h>

#include "platform/process.h"

TEST(WindowsCommandLine, QuotesOnlyWhatTheParserWouldOtherwiseChange) {
    struct Case {
        std::string arg, quoted;
    };
    // A backslash is special to the parser only in a run that ends at a quote. One left single
    // before the closing quote would escape it, and the argument would run on into the next.
    const std::vector<Case> cases = {
        {"compile", "compile"},
        {"", "\"\""},
        {"with blank", "\"with blank\""},
        {"tab\there", "\"tab\there\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {"C:\\dir\\file", "C:\\dir\\file"},          // backslashes alone are literal
        {"C:\\dir\\", "C:\\dir\\"},                  // unquoted, a trailing one too
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},  // doubled before the closing quote
        {"a\\\"b", "\"a\\\\\\\"b\""},                // backslash then quote: 3 + 1
        {"a\\\\ b", "\"a\\\\ b\""},                  // not before a quote: unchanged
        {"esp8266:esp8266:nodemcuv2", "esp8266:esp8266:nodemcuv2"},
        {"https://a.example/x.json,https://b.example/y.json", "https://a.example/x.json,https://b.example/y.json"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteWindowsArg(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, ProgramFirstThenEachArgumentAfterOneBlank) {
    // The empty argument must stay as a pair of quotes; dropped, it would let the folder be taken
    // as the value of -p.
    EXPECT_EQ(windowsCommandLine("C:\\My Tools\\arduino-cli.exe", {"upload", "-p", "", "C:\\work dir\\"}),
              "\"C:\\My Tools\\arduino-cli.exe\" upload -p \"\" \"C:\\work dir\\\\\"");
    EXPECT_EQ(windowsCommandLine("C:\\t\\arduino-cli.exe", {}), "C:\\t\\arduino-cli.exe");
}
