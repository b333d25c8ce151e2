/*
 * Checks three small functions that turn an HTTP answer into words for the user. One cuts the
 * reason phrase out of a raw status line, the next joins code and phrase into one printable line,
 * and the last makes an error of that line when the code is not a 2xx one.
 */
#include <gtest/gtest.h>

#include "engine/toolchain/provision.h"
#include "platform/http.h"

namespace {

TEST(HttpReasonPhrase, IsWhatFollowsTheCodeOnAStatusLine) {
    struct Case {
        std::string line;
        std::optional<std::string> reason;
    };
    Case cases[] = {
        {"HTTP/1.1 404 Not Found\r\n", "Not Found"},
        {"HTTP/1.1 503 Down For Maintenance\r\n", "Down For Maintenance"},
        {"HTTP/1.0 200 OK\n", "OK"},
        {"HTTP/1.1 404\r\n", ""},
        {"HTTP/1.1 404 \r\n", ""},
        {"HTTP/1.1\r\n", ""},
        {"HTTP/1.1 418 a\rb\r\n", "a\rb"},
        {"Content-Type: text/plain\r\n", std::nullopt},
        {"\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<std::string_view> got = httpReasonPhrase(c.line);
        // "HTTP/1.1 404" gives an empty phrase, while a header line gives no phrase at all, so
        // presence is compared before the text.
        ASSERT_EQ(got.has_value(), c.reason.has_value()) << c.line;
        if (got) {
            EXPECT_EQ(*got, *c.reason) << c.line;
        }
    }
}

TEST(HttpStatusText, CodeAndReasonPhraseOnOneLine) {
    struct Case {
        int code;
        std::string reason;
        const char* text;
    };
    // Tabs and control bytes turn into blanks and the ends are trimmed, so a phrase of blanks
    // leaves the bare code; the UTF-8 bytes of the last case pass as they are.
    Case cases[] = {
        {404, "Not Found", "404 Not Found"},
        {503, "Down For Maintenance", "503 Down For Maintenance"},
        {404, "", "404"},
        {500, "  \t", "500"},
        {418, "  I'm a\tteapot  ", "418 I'm a teapot"},
        {400, "Bad\rRequest\x01\x7f", "400 Bad Request"},
        {400, std::string("a\0b", 3), "400 a b"},
        {404, "Nicht gefunden \xC3\xBC", "404 Nicht gefunden \xC3\xBC"},
    };
    for (const Case& c : cases) EXPECT_EQ(httpStatusText(c.code, c.reason), c.text) << c.reason;
}

TEST(DownloadStatusError, OnlyOutside2xx) {
    EXPECT_FALSE(downloadStatusError({200, "200 OK"}));
    EXPECT_FALSE(downloadStatusError({299, "299"}));
    // 199 and 300 are the nearest codes on either side of the accepted range 200 to 299.
    for (int code : {0, 199, 300, 404, 503}) {
        Error err = downloadStatusError({code, httpStatusText(code, "Reason")});
        ASSERT_TRUE(err) << code;
        EXPECT_EQ(err.text(), "download failed: " + std::to_string(code) + " Reason");
    }
}

}  // namespace
