/*
 * Gathers bytes in one growing buffer and hands out lines and CR-ended pieces as views into it. A
 * caller reads into space() and then reports the count to commit(), or lets feed() do both, and
 * calls finish() once at the end. The offsets keep the order start_ <= pieceStart_ <= scanned_ <=
 * end_.
 */
#include "engine/toolchain/line_splitter.h"

#include <algorithm>
#include <cstring>

LineSplitter::LineSplitter() : buf_(kInitialBuffer) {}

std::span<char> LineSplitter::space() {
    if (tooLong_) return {};
    if (start_ > 0) {
        // Move the unfinished line (usually a few bytes, often none) to the
        // front, so that every read gets the whole rest of the buffer.
        std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
        // All four offsets move by the same amount, so start_ must be reset last.
        end_ -= start_;
        scanned_ -= start_;
        pieceStart_ -= start_;
        start_ = 0;
    }
    if (end_ == buf_.size()) buf_.resize(std::min(buf_.size() * 2, kMaxBuffer));
    return {buf_.data() + end_, buf_.size() - end_};
}

void LineSplitter::commit(size_t n, const LineFn& onLine, const LineFn& onPiece) {
    // n must not exceed the size of the span that space() last returned.
    end_ += n;
    while (scanned_ < end_) {
        const char* base = buf_.data();
        const void* lf = std::memchr(base + scanned_, '\n', end_ - scanned_);
        const size_t stop = lf ? static_cast<size_t>(static_cast<const char*>(lf) - base) : end_;
        // For "10%\r20%\r\n" the pieces are "10%" and "20%", then the line is "10%\r20%": only the
        // CR next to the LF is cut off.
        for (size_t from = scanned_; from < stop;) {
            const void* cr = std::memchr(base + from, '\r', stop - from);
            if (!cr) break;
            size_t at = static_cast<const char*>(cr) - base;
            if (onPiece) onPiece(std::string_view(base + pieceStart_, at - pieceStart_));
            pieceStart_ = from = at + 1;
        }
        if (!lf) {
            // The next commit searches only new bytes, so a long line is not scanned again from
            // its start.
            scanned_ = end_;
            break;
        }
        size_t len = stop - start_;
        if (len > 0 && base[stop - 1] == '\r') --len;
        onLine(std::string_view(base + start_, len));
        start_ = scanned_ = pieceStart_ = stop + 1;
    }
    if (start_ == end_) start_ = scanned_ = pieceStart_ = end_ = 0;
    // 1 MiB without an LF: the line cannot be held.
    if (end_ - start_ >= kMaxBuffer) tooLong_ = true;
}

void LineSplitter::finish(const LineFn& onLine) {
    if (tooLong_ || start_ == end_) return;
    onLine(std::string_view(buf_.data() + start_, end_ - start_));
    start_ = scanned_ = pieceStart_ = end_ = 0;
}

bool LineSplitter::feed(std::string_view bytes, const LineFn& onLine, const LineFn& onPiece) {
    // Input larger than the free room goes in by portions; complete lines are handed on between
    // them, which frees their space.
    while (!bytes.empty()) {
        std::span<char> room = space();
        if (room.empty()) return false;
        size_t n = std::min(room.size(), bytes.size());
        std::memcpy(room.data(), bytes.data(), n);
        bytes.remove_prefix(n);
        commit(n, onLine, onPiece);
    }
    return !tooLong_;
}
