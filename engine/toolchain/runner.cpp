#include "engine/toolchain/runner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine/toolchain/line_splitter.h"
#include "engine/toolchain/tool_text.h"
#include "platform/process.h"

namespace {

bool containsWriting(std::string_view line) {
    static constexpr std::string_view kWord = "writing";
    auto it = std::search(line.begin(), line.end(), kWord.begin(), kWord.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return it != line.end();
}

}  // namespace

std::string withoutEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x1b') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '[') {
            // Control sequence: parameter and intermediate bytes (0x20..0x3F),
            // then one final byte (0x40..0x7E) when it is there.
            i += 2;
            while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x3f) ++i;
            if (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) --i;  // malformed: keep that byte
        } else {
            // ESC, intermediate bytes (0x20..0x2F) if any, and one final byte.
            ++i;
            while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2f) ++i;
        }
    }
    return out;
}

std::string extractWritingPercent(std::string_view raw) {
    std::string clean;
    std::string_view line = raw;
    if (raw.find('\x1b') != std::string_view::npos) {
        clean = withoutEscapes(raw);
        line = clean;
    }
    // Both tests must pass; the cheap one first, as most lines have no "%".
    size_t pct = line.rfind('%');
    if (pct == std::string_view::npos || !containsWriting(line)) return "";
    auto isDigit = [&](size_t at) { return line[at] >= '0' && line[at] <= '9'; };
    size_t i = pct;
    while (i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t')) --i;
    size_t digitsEnd = i;
    while (i > 0 && isDigit(i - 1)) --i;
    if (i < digitsEnd && i > 0 && line[i - 1] == '.') {
        // "3.5%" is 3 percent: the whole part counts, not the decimals.
        digitsEnd = --i;
        while (i > 0 && isDigit(i - 1)) --i;
    }
    if (i == digitsEnd) return "";
    return "Writing " + std::string(line.substr(i, digitsEnd - i)) + "%";
}

std::string exitStatusText(uint32_t code) {
    char buf[32];
    if (code < 65536)
        std::snprintf(buf, sizeof buf, "exit status %u", static_cast<unsigned>(code));
    else
        std::snprintf(buf, sizeof buf, "exit status 0x%x", static_cast<unsigned>(code));
    return buf;
}

namespace {

// What the two line readers of one step share: the job log, whose writes are
// serialised by OutFile, the status sink, whose calls are serialised here so
// that the status file always ends up holding one whole record, and the
// first line that reported a failure despite the exit code.
struct ReaderTarget {
    OutFile& logf;
    const StatusSink& status;
    const std::vector<std::string>& failureMarkers;
    const std::vector<std::string>& retryMarkers;
    std::mutex mu;
    std::string failureLine;  // guarded by mu
    bool failureSeen = false;  // guarded by mu
    bool retrySeen = false;    // guarded by mu
};

bool holdsMarker(std::string_view line, const std::vector<std::string>& markers) {
    for (const std::string& m : markers)
        if (line.find(m) != std::string_view::npos) return true;
    return false;
}

// Copies one pipe into the job log line by line until the end of the stream.
// Every line goes out whole, with its CR LF, inside one write; the complete
// lines that one read brings are gathered into that write, which is flushed
// before the next read and before any status rewrite, so the log follows the
// tool as it prints and a whole progress line is in the log before its status.
// Progress that a tool redraws in place (CR, new figure, and the LF only at
// the end) is taken from each CR-ended piece as soon as it is read, before
// its line is complete; the whole line then rewrites the status only with a
// figure other than the one its pieces gave last.
// After a line of 1 MiB or more nothing more of the stream is copied, but the
// pipe is still read to its end so that the tool never stalls on a full pipe.
void copyLines(PipeReader& pipe, ReaderTarget& target) {
    std::string pending;
    std::string pieceMsg;  // the last figure the current line's pieces gave
    auto flush = [&] {
        if (pending.empty()) return;
        (void)target.logf.write(pending);
        pending.clear();
    };
    auto report = [&](const std::string& msg) {
        flush();
        std::lock_guard<std::mutex> lock(target.mu);
        target.status("running", msg, 0);
    };
    auto onPiece = [&](std::string_view piece) {
        std::string msg = extractWritingPercent(piece);
        if (msg.empty()) return;
        report(msg);
        pieceMsg = std::move(msg);
    };
    auto onLine = [&](std::string_view line) {
        appendToolLineText(pending, line);
        pending.append("\r\n");
        if (!target.failureMarkers.empty() && holdsMarker(line, target.failureMarkers)) {
            std::lock_guard<std::mutex> lock(target.mu);
            if (!target.failureSeen) {
                target.failureSeen = true;
                appendToolLineText(target.failureLine, line);
            }
        }
        if (!target.retryMarkers.empty() && holdsMarker(line, target.retryMarkers)) {
            std::lock_guard<std::mutex> lock(target.mu);
            target.retrySeen = true;
        }
        std::string msg = extractWritingPercent(line);
        if (!msg.empty() && msg != pieceMsg) report(msg);
        pieceMsg.clear();
    };

    LineSplitter splitter;
    for (;;) {
        std::span<char> room = splitter.space();
        if (room.empty()) break;  // line too long
        Result<size_t> got = pipe.read(room.data(), room.size());
        if (got.err || got.value == 0) {
            splitter.finish(onLine);
            flush();
            return;
        }
        splitter.commit(got.value, onLine, onPiece);
        flush();
    }

    char drop[16 * 1024];
    for (;;) {
        Result<size_t> got = pipe.read(drop, sizeof drop);
        if (got.err || got.value == 0) return;
    }
}

}  // namespace

namespace {

// One run of the step; retrySeen tells whether its output held a retry
// marker.
Error runOnce(OutFile& logf, const LogSink& log, const StatusSink& status, const ToolStep& step, const std::string& exe,
              const std::vector<EnvVar>& env, bool& retrySeen) {
    status("running", step.kind == ToolStepKind::Upload ? "Writing 0%" : step.label, 0);

    std::string cmdLine = exe + " ";
    for (size_t i = 0; i < step.args.size(); ++i) {
        if (i > 0) cmdLine += ' ';
        cmdLine += step.args[i];
    }
    log("");
    log("--- " + step.label + " ---");
    log(cmdLine);

    const std::string failed = step.label + " failed: ";
    ChildProcess child;
    if (Error err = child.makePipes()) return Error::wrap(failed, err);
    if (Error err = child.start(exe, step.args, env)) return Error::wrap(failed, err);

    // Joining both readers is the completion signal: the step ends only after
    // the tool's last output line is in the log.
    ReaderTarget target{logf, status, step.failureMarkers, step.retryMarkers, {}, {}, false, false};
    std::thread outReader(copyLines, std::ref(child.stdoutPipe()), std::ref(target));
    std::thread errReader(copyLines, std::ref(child.stderrPipe()), std::ref(target));
    outReader.join();
    errReader.join();
    retrySeen = target.retrySeen;

    Result<uint32_t> exit = child.wait();
    if (exit.err) return Error::wrap(failed, exit.err);
    if (exit.value != 0) return Error::wrap(failed, Error(exitStatusText(exit.value)));
    // Some upload scripts catch the uploader's error and still exit with 0;
    // the line they printed is then the only sign of the failure.
    if (target.failureSeen) return Error::wrap(failed, Error(target.failureLine));
    return Error();
}

}  // namespace

Error runCmd(OutFile& logf, const LogSink& log, const StatusSink& status, const ToolStep& step, const std::string& exe,
             const std::vector<EnvVar>& env) {
    bool retrySeen = false;
    Error err = runOnce(logf, log, status, step, exe, env, retrySeen);
    if (!err || !retrySeen) return err;
    log(step.label + ": a file was held by another program (a virus scanner?); running the step once more");
    return runOnce(logf, log, status, step, exe, env, retrySeen);
}
