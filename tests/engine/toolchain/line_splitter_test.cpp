/*
 * Feeds byte streams to a LineSplitter in reads of chosen sizes and compares what it hands out
 * with what is expected. The helper split() records each callback in order and then the splitter's
 * final state, so the tests can look at lines alone, at pieces and lines in sequence, or at buffer
 * size and overflow. Running the same stream with several read sizes shows that the cuts depend on
 * the bytes and not on how they arrive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/toolchain/line_splitter.h"

namespace {

constexpr size_t kMax = LineSplitter::kMaxBuffer;

// The result of one stream. The lines stand here twice, because a test of line content should not
// have to list the pieces that come between them.
struct Split {
    std::vector<std::string> lines;
    std::vector<std::string> events;  // pieces as "piece:...", lines as "line:...", in order
    bool tooLong = false;
    size_t bufferSize = 0;
};

// Feeds the stream in pieces of `piece` bytes, then ends it.
Split split(const std::string& stream, size_t piece) {
    Split out;
    LineSplitter s;
    // The text is copied at once, as the splitter's buffer may move or grow with the next read.
    auto onLine = [&](std::string_view l) {
        out.lines.emplace_back(l);
        out.events.push_back("line:" + std::string(l));
    };
    auto onPiece = [&](std::string_view p) { out.events.push_back("piece:" + std::string(p)); };
    for (size_t i = 0; i < stream.size(); i += piece)
        s.feed(std::string_view(stream).substr(i, piece), onLine, onPiece);
    // A last line without LF comes out here, which is why finish() gets the line callback too. An
    // empty stream makes no feed() call and reaches this alone.
    s.finish(onLine);
    out.tooLong = s.tooLong();
    out.bufferSize = s.bufferSize();
    return out;
}

}  // namespace

TEST(LineSplitter, CutsLinesTheSameWayWhateverTheReadSizes) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> lines;
    };
    // The stream with the NUL byte is built with its length, since a conversion from a plain char
    // pointer would stop at that byte.
    const std::vector<Case> cases = {
        {"LF ends a line", "one\ntwo\n", {"one", "two"}},
        {"CR LF ends a line", "one\r\ntwo\r\n", {"one", "two"}},
        {"last piece without LF is a line", "one\ntwo", {"one", "two"}},
        {"empty lines stay", "\n\r\n\n", {"", "", ""}},
        {"lone CR stays inside the line", "10 %\r20 %\n", {"10 %\r20 %"}},
        {"only one CR before LF goes", "a\r\r\n", {"a\r"}},
        {"CR at the very end stays", "a\nb\r", {"a", "b\r"}},
        {"nothing gives no line", "", {}},
        {"bytes pass unchanged", std::string("\xff\xfe\x00z\n", 5), {std::string("\xff\xfe\x00z", 4)}},
    };
    for (const Case& c : cases) {
        // Reads of one byte split each CR LF between two reads; 1000 is longer than these streams,
        // so there the whole stream comes at once.
        for (size_t piece : {size_t(1), size_t(2), size_t(1000)}) {
            Split got = split(c.stream, piece);
            EXPECT_EQ(got.lines, c.lines) << c.name << ", pieces of " << piece;
            EXPECT_FALSE(got.tooLong) << c.name;
        }
    }
}

TEST(LineSplitter, EveryCrEndsAPieceAsSoonAsItIsRead) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> events;
    };
    // A piece is the text since the previous CR or LF, and the line still holds everything. A CR
    // right before the LF ends a piece but is dropped from the line: "a\rb\nc\rd\r\n" gives the
    // piece d and then the line "c\rd".
    const std::vector<Case> cases = {
        {"no CR, no piece", "a\nb", {"line:a", "line:b"}},
        {"CR LF ends a piece and the line", "a\r\n", {"piece:a", "line:a"}},
        {"redrawn in place",
         "\r\x1b[K 3.5%\r\x1b[K 7.0%\r\n",
         {"piece:", "piece:\x1b[K 3.5%", "piece:\x1b[K 7.0%", "line:\r\x1b[K 3.5%\r\x1b[K 7.0%"}},
        {"text after the last CR comes with the line", "1%\r2%\n", {"piece:1%", "line:1%\r2%"}},
        {"a stream ending in CR", "x\r", {"piece:x", "line:x\r"}},
        {"pieces restart after each LF", "a\rb\nc\rd\r\n", {"piece:a", "line:a\rb", "piece:c", "piece:d", "line:c\rd"}},
        {"empty pieces", "\r\r\n", {"piece:", "piece:", "line:\r"}},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(1000)}) {
            Split got = split(c.stream, piece);
            EXPECT_EQ(got.events, c.events) << c.name << ", reads of " << piece;
        }
    }
    // A piece that straddles a buffer move and growth.
    std::string longPiece(5000, 'p');
    // The first read of 700 bytes brings "head\n" and 695 bytes of the long piece; its CR arrives
    // with the eighth read.
    Split got = split("head\n" + longPiece + "\rtail\n", 700);
    EXPECT_EQ(got.events, (std::vector<std::string>{"line:head", "piece:" + longPiece, "line:" + longPiece + "\rtail"}));
}

TEST(LineSplitter, BufferStartsSmallAndGrowsOnlyForLongLines) {
    std::string shortLines;
    for (int i = 0; i < 10000; ++i) shortLines += "Writing at 0x00010000... (37 %)\n";
    // A line here has 32 bytes, so a read of 4096 brings 128 whole lines and 320000 bytes pass
    // without the buffer growing.
    Split got = split(shortLines, 4096);
    EXPECT_EQ(got.lines.size(), 10000u);
    EXPECT_EQ(got.bufferSize, LineSplitter::kInitialBuffer);

    got = split(std::string(3000, 'a') + "\nb\n", 4096);
    ASSERT_EQ(got.lines.size(), 2u);
    EXPECT_EQ(got.lines[0], std::string(3000, 'a'));
    // The size is taken after the short line b, so a buffer that has grown for a long line keeps
    // its size.
    EXPECT_EQ(got.bufferSize, 4096u);
}

TEST(LineSplitter, LongestLineThatFitsIsOneByteShortOfOneMebibyte) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> lines;
        bool tooLong;
    };
    // With its LF this line fills kMax bytes exactly. If a CR comes first, the buffer is full
    // before the LF is seen, and the line counts as too long.
    const std::string fits(kMax - 1, 'x');
    const std::string tooBig(kMax, 'x');
    // After a line that is too long nothing more is delivered, not even the short line b.
    const std::vector<Case> cases = {
        {"line of 1 MiB - 1 with LF", "a\n" + fits + "\nb\n", {"a", fits, "b"}, false},
        {"CR counts while the LF is missing", "a\n" + std::string(kMax - 1, 'x') + "\r\nb\n", {"a"}, true},
        {"line of 1 MiB", "a\n" + tooBig + "\nb\n", {"a"}, true},
        {"last piece of 1 MiB - 1", "a\n" + fits, {"a", fits}, false},
        {"last piece of 1 MiB", "a\n" + tooBig, {"a"}, true},
    };
    for (const Case& c : cases) {
        Split got = split(c.stream, 65536);
        // Compared without printing: the lines are up to 1 MiB long.
        EXPECT_EQ(got.lines.size(), c.lines.size()) << c.name;
        EXPECT_TRUE(got.lines == c.lines) << c.name;
        EXPECT_EQ(got.tooLong, c.tooLong) << c.name;
        EXPECT_LE(got.bufferSize, kMax) << c.name;
    }
}
