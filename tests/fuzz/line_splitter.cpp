// The tool runner's line splitting. However the stream is cut into reads,
// the lines handed on are the stream split at LF, each without its LF and
// one CR before it, the rest after the last LF a line of its own; a line of
// 1 MiB or more ends the splitting, with every line before it handed on.
// Every CR hands on the piece of its line before it, in stream order with
// the lines.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/toolchain/line_splitter.h"
#include "fuzz_target.h"

namespace {

constexpr uint8_t kNearLimitMode = 0xA5;

std::vector<std::string> expectedLines(std::string_view stream, bool& tooLong) {
    std::vector<std::string> lines;
    tooLong = false;
    while (!stream.empty()) {
        size_t lf = stream.find('\n');
        std::string_view raw = stream.substr(0, lf);
        if (raw.size() >= LineSplitter::kMaxBuffer) {
            tooLong = true;
            break;
        }
        if (lf == std::string_view::npos) {
            lines.emplace_back(raw);
            break;
        }
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        lines.emplace_back(raw);
        stream.remove_prefix(lf + 1);
    }
    return lines;
}

std::vector<std::string> expectedPieces(std::string_view stream) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        if (stream[i] == '\r') {
            pieces.emplace_back(stream.substr(start, i - start));
            start = i + 1;
        } else if (stream[i] == '\n') {
            pieces.emplace_back("\n");
            start = i + 1;
        }
    }
    // The rest after the last LF is a line too.
    if (!stream.empty() && stream.back() != '\n') pieces.emplace_back("\n");
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    uint8_t mode = in.byte();
    uint8_t seed = in.byte();
    std::string stream(in.rest());
    // With one mode value, a first line close to the limit, to reach the
    // buffer's last growth and the too-long case (slow: one in 256 modes).
    const bool nearLimit = mode == kNearLimitMode;
    if (nearLimit) stream.insert(0, LineSplitter::kMaxBuffer - 4 + (seed & 7), 'x');

    std::vector<std::string> lines;
    std::vector<std::string> pieces;  // CR-ended pieces, an LF marked as "\n"
    auto onLine = [&](std::string_view line) {
        lines.emplace_back(line);
        pieces.emplace_back("\n");
    };
    auto onPiece = [&](std::string_view piece) { pieces.emplace_back(piece); };
    LineSplitter splitter;
    if (nearLimit ? (seed & 8) != 0 : (mode & 0x40) != 0) {
        splitter.feed(stream, onLine, onPiece);
    } else {
        // Reads of varying length, as a pipe delivers them.
        size_t pos = 0;
        uint32_t x = seed | 0x100u;
        while (pos < stream.size()) {
            std::span<char> room = splitter.space();
            if (room.empty()) break;
            x = x * 1103515245u + 12345u;
            size_t most = nearLimit ? 70000 : (mode & 3) == 0 ? 7 : (mode & 3) == 1 ? 300 : 70000;
            size_t want = 1 + (x >> 16) % most;
            size_t n = std::min({want, room.size(), stream.size() - pos});
            std::memcpy(room.data(), stream.data() + pos, n);
            pos += n;
            splitter.commit(n, onLine, onPiece);
        }
    }
    splitter.finish(onLine);

    bool tooLong;
    std::vector<std::string> expected = expectedLines(stream, tooLong);
    FUZZ_CHECK(splitter.tooLong() == tooLong);
    FUZZ_CHECK(lines == expected);
    FUZZ_CHECK(splitter.bufferSize() <= LineSplitter::kMaxBuffer);
    // Each line's pieces are its text cut after every CR (the one before
    // its LF included), without the CRs, the rest after the last CR left out.
    if (!tooLong) FUZZ_CHECK(pieces == expectedPieces(stream));
    return 0;
}
