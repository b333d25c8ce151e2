#include "engine/toolchain/runner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine/toolchain/cause_line.h"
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
    const ToolStep& step;
    const std::function<void(std::string_view)>& onLine;
    std::mutex mu;
    std::string causeLine;  // guarded by mu: the first line of the best rank seen
    int causeRank = 0;      // guarded by mu
    std::string firstErrorLine;  // guarded by mu: the first non-blank line on standard error
    bool retrySeen = false;  // guarded by mu: a line held one of the step's retry markers
    int readersDone = 0;    // guarded by mu
    std::condition_variable readerDone;
};

bool holdsMarker(std::string_view line, const std::vector<std::string>& markers) {
    for (const std::string& m : markers)
        if (line.find(m) != std::string_view::npos) return true;
    return false;
}

bool isBlank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

// Keeps line as the step's cause when it is the first of a better rank
// than the one kept: the cause line without escape codes or trailing blanks.
void noteCause(ReaderTarget& target, std::string_view line) {
    std::string clean;
    if (line.find('\x1b') != std::string_view::npos) {
        clean = withoutEscapes(line);
        line = clean;
    }
    const int rank = causeRank(target.step, line);
    if (rank == 0) return;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    std::lock_guard<std::mutex> lock(target.mu);
    if (rank <= target.causeRank) return;
    target.causeRank = rank;
    target.causeLine = std::string(line);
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
void copyLines(PipeReader& pipe, ReaderTarget& target, bool errorStream) {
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
    std::string text;
    auto onLine = [&](std::string_view raw) {
        // The line as text: as it is when it is UTF-8, else read in the ANSI
        // code page (tool_text.h).
        text.clear();
        appendToolLineText(text, raw);
        const std::string_view line = text;
        pending.append(line);
        pending.append("\r\n");
        if (!target.step.retryMarkers.empty() && holdsMarker(line, target.step.retryMarkers)) {
            std::lock_guard<std::mutex> lock(target.mu);
            target.retrySeen = true;
        }
        if (errorStream && !isBlank(line)) {
            std::lock_guard<std::mutex> lock(target.mu);
            if (target.firstErrorLine.empty()) target.firstErrorLine = withoutEscapes(line);
        }
        if (target.onLine) {
            std::lock_guard<std::mutex> lock(target.mu);
            target.onLine(line);
        }
        noteCause(target, line);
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

// One line reader: copies its pipe, then says it is done.
void readPipe(PipeReader& pipe, ReaderTarget& target, bool errorStream) {
    copyLines(pipe, target, errorStream);
    std::lock_guard<std::mutex> lock(target.mu);
    ++target.readersDone;
    target.readerDone.notify_all();
}

}  // namespace

namespace {

// One run of the step; retrySeen tells whether its output held one of the
// step's retry markers.
Error runOnce(OutFile& logf, const LogSink& log, const StatusSink& status, const ToolStep& step, const std::string& exe,
              const std::vector<EnvVar>& env, const StepWatch& watch, bool& retrySeen) {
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

    // Both readers at the end of their streams is the completion signal: the
    // step ends only after the tool's last output line is in the log. Until
    // then the cancel request is looked for; ending the tool's tree closes
    // its pipes, so the readers end soon after.
    ReaderTarget target{logf, status, step, watch.onLine, {}, {}, 0, {}, false, 0, {}};
    std::thread outReader(readPipe, std::ref(child.stdoutPipe()), std::ref(target), false);
    std::thread errReader(readPipe, std::ref(child.stderrPipe()), std::ref(target), true);
    bool cancelled = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(target.mu);
            if (target.readerDone.wait_for(lock, std::chrono::milliseconds(kCancelPollMs),
                                           [&] { return target.readersDone == 2; }))
                break;
        }
        if (!cancelled && watch.cancelled && watch.cancelled()) {
            cancelled = true;
            log("Cancel requested: ending the tool");
            (void)child.endTree();
        }
    }
    outReader.join();
    errReader.join();
    if (watch.output) watch.output->firstErrorLine = target.firstErrorLine;
    retrySeen = target.retrySeen;

    Result<uint32_t> exit = child.wait();
    if (cancelled) return cancelledError();
    if (exit.err) return Error::wrap(failed, exit.err);
    // A failure ends with the line that says why, when the tool printed one.
    if (exit.value != 0)
        return Error::wrap(failed, Error(target.causeRank > 0 ? target.causeLine : exitStatusText(exit.value)));
    // Some upload scripts catch the uploader's error and still exit with 0;
    // the line they printed is then the only sign of the failure.
    if (target.causeRank == kCauseMarked && !step.failureMarkers.empty())
        return Error::wrap(failed, Error(target.causeLine));
    return Error();
}

}  // namespace

Error runCmd(OutFile& logf, const LogSink& log, const StatusSink& status, const ToolStep& step, const std::string& exe,
             const std::vector<EnvVar>& env, const StepWatch& watch) {
    bool retrySeen = false;
    Error err = runOnce(logf, log, status, step, exe, env, watch, retrySeen);
    if (!err || !retrySeen || isCancelled(err)) return err;
    log(step.label + ": a file was held by another program (a virus scanner?); running the step once more");
    return runOnce(logf, log, status, step, exe, env, watch, retrySeen);
}
