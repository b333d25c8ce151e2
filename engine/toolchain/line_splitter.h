// Cuts a byte stream into lines for the tool runner, with no knowledge of
// where the bytes come from. A line ends at LF; that LF and one CR right
// before it are not part of the line, every other CR is. The rest of the
// stream after its last LF is a line too. The bytes are read straight into
// the splitter's own buffer, which starts at 1,024 bytes and grows as a line
// needs, up to 1 MiB: a line that would fill it without its LF is too long,
// and from then on the stream is not cut any further.
//
// Tools that redraw a progress figure in place end each redraw with a CR and
// send the LF only when they are done, so the splitter also hands on every
// piece of a line that ends at a CR, as soon as that CR is read: the text
// since the line's start or its previous CR, without the CR. A CR right
// before the LF ends a piece as well; what follows the last CR of a line
// comes only with the line.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

class LineSplitter {
public:
    static constexpr size_t kInitialBuffer = 1024;
    static constexpr size_t kMaxBuffer = 1024 * 1024;

    using LineFn = std::function<void(std::string_view line)>;

    LineSplitter();

    // Room at the end of the buffer for the next read, grown when the line
    // being gathered fills the buffer. Empty once a line is too long.
    std::span<char> space();
    // Takes n bytes just read into space() and hands every CR-ended piece
    // (to onPiece, when given) and every line they complete (to onLine), in
    // the order of the stream. The views are valid only during the call.
    void commit(size_t n, const LineFn& onLine, const LineFn& onPiece = {});
    // End of the stream: hands on what is left after the last LF, if
    // anything, unless a line was too long.
    void finish(const LineFn& onLine);
    // Copies bytes in through space()/commit(); false once a line was too
    // long (the bytes that did not fit are dropped).
    bool feed(std::string_view bytes, const LineFn& onLine, const LineFn& onPiece = {});

    bool tooLong() const { return tooLong_; }
    size_t bufferSize() const { return buf_.size(); }

private:
    std::vector<char> buf_;
    size_t start_ = 0;       // first byte of the line being gathered
    size_t pieceStart_ = 0;  // first byte after the line's last CR so far
    size_t scanned_ = 0;     // bytes before this have been searched for CR and LF
    size_t end_ = 0;         // end of the bytes read
    bool tooLong_ = false;
};
