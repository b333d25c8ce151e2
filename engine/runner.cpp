#include "engine/runner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine/line_splitter.h"
#include "launcher/job_files.h"
#include "platform/process.h"

static bool containsWriting(std::string_view line) {
    static constexpr std::string_view kWord = "writing";
    auto it = std::search(line.begin(), line.end(), kWord.begin(), kWord.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return it != line.end();
}

std::string extractWritingPercent(std::string_view line) {
    // Both tests must pass; the cheap one first, as most lines have no "%".
    size_t pct = line.rfind('%');
    if (pct == std::string_view::npos || !containsWriting(line)) return "";
    size_t i = pct;
    while (i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t')) --i;
    size_t digitsEnd = i;
    while (i > 0 && line[i - 1] >= '0' && line[i - 1] <= '9') --i;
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
// serialised by OutFile, and the status file, whose rewrites are serialised
// here so that the file always ends up holding one whole record.
struct ReaderTarget {
    OutFile& logf;
    const std::string& statusPath;
    std::mutex statusMu;
};

// Copies one pipe into the job log line by line until the end of the stream.
// Every line goes out whole, with its CR LF, inside one write; the complete
// lines that one read brings are gathered into that write, which is flushed
// before the next read and before any status rewrite, so the log follows the
// tool as it prints and a progress line is in the log before its status.
// After a line of 1 MiB or more nothing more of the stream is copied, but the
// pipe is still read to its end so that the tool never stalls on a full pipe.
void copyLines(PipeReader& pipe, ReaderTarget& target) {
    std::string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        (void)target.logf.write(pending);
        pending.clear();
    };
    auto onLine = [&](std::string_view line) {
        pending.append(line);
        pending.append("\r\n");
        std::string msg = extractWritingPercent(line);
        if (!msg.empty()) {
            flush();
            std::lock_guard<std::mutex> lock(target.statusMu);
            writeStatus(target.statusPath, "running", msg, 0);
        }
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
        splitter.commit(got.value, onLine);
        flush();
    }

    char drop[16 * 1024];
    for (;;) {
        Result<size_t> got = pipe.read(drop, sizeof drop);
        if (got.err || got.value == 0) return;
    }
}

}  // namespace

Error runCmd(OutFile& logf, const LogSink& log, const std::string& statusPath, const std::string& status,
             const std::string& exe, const std::vector<std::string>& args) {
    std::string lower = status;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string display = lower.find("uploading") != std::string::npos ? "Writing 0%" : status;
    writeStatus(statusPath, "running", display, 0);

    std::string cmdLine = exe + " ";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) cmdLine += ' ';
        cmdLine += args[i];
    }
    log("");
    log("--- " + status + " ---");
    log(cmdLine);

    const std::string failed = status + " failed: ";
    ChildProcess child;
    if (Error err = child.makePipes()) return Error::wrap(failed, err);
    if (Error err = child.start(exe, args)) return Error::wrap(failed, err);

    // Joining both readers is the completion signal: the step ends only after
    // the tool's last output line is in the log.
    ReaderTarget target{logf, statusPath, {}};
    std::thread outReader(copyLines, std::ref(child.stdoutPipe()), std::ref(target));
    std::thread errReader(copyLines, std::ref(child.stderrPipe()), std::ref(target));
    outReader.join();
    errReader.join();

    Result<uint32_t> exit = child.wait();
    if (exit.err) return Error::wrap(failed, exit.err);
    if (exit.value != 0) return Error::wrap(failed, Error(exitStatusText(exit.value)));
    return Error();
}
