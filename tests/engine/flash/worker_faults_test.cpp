// Faults around a running flash worker, with the real worker process as the
// front end starts it: a disk that fills up (during the unpacking, at the
// configuration header, during the job log), a tool killed in the middle of
// its step, a status file that can be neither read nor written for a while,
// and the front end reading the status file in a tight loop while the worker
// rewrites it. Every run ends within a time limit, never hangs, and leaves
// the exit code, status file and job log documented for its case.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/win_text.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include "support/small_disk.h"
#endif

#include "common/path.h"
#include "engine/toolchain/settings.h"
#include "gui/job_monitor.h"
#include "launcher/job_files.h"
#include "launcher/payload.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/worker_run.h"
#include "support/payload_files.h"
#include "support/source_path.h"
#include "support/temp_dir.h"
#include "support/tool_folders.h"
#include "support/unit_check_expect.h"

namespace {

using namespace std::chrono_literals;

// The jobs name COM7, which no test machine has: the unit check after the
// upload says so.
std::string doneStatus() {
    return "{\n  \"state\": \"done\",\n  \"message\": \"" + doneWithoutUnit("COM7") + "\",\n  \"exit_code\": 0\n}";
}

class WorkerFaults : public ::testing::Test {
protected:
    TempDir root;
    // The tool's folders, with no core installed: the image cache stays out.
    ToolFoldersSetup toolFolders{root.file("arduino")};
    std::string pidFile = root.file("tool.pid");
    std::string watchFile = root.file("tool.watch");

    void TearDown() override {
        setEnv("FAKE_CLI_PID", "");
        setEnv("FAKE_CLI_WATCH", "");
    }

    // A copy of the executable in root/name.
    FlashFiles app(const std::string& name) {
        FlashFiles f(root.file(name));
        EXPECT_FALSE(makeDirs(f.appDir, 0755));
        Error err = copyExecutable(appExePath(), f.exe);
        EXPECT_FALSE(err) << err.text();
        return f;
    }

    // The workspace as the front end leaves it before it starts a worker:
    // the icons of its start, the log header, the status "starting" and the
    // job file; the tool already provisioned (natively as a link to the fake
    // tool, which a small disk could not hold).
    void prepare(const FlashFiles& f, const std::string& script) {
        ASSERT_FALSE(makeDirs(f.tools, 0755));
#ifdef _WIN32
        ASSERT_FALSE(copyExecutable(fakeCliPath(), f.cli));
#else
        ASSERT_EQ(::symlink(fakeCliPath().c_str(), f.cli.c_str()), 0);
#endif
        ensureStartupAssetsInto(f.workspace);
        writeFrontEndFiles(f.job());
        fake_.reset();
        fake_ = std::make_unique<FakeCliSetup>(root.path(), script);
        (void)writeFile(watchFile, "", 0644);
        (void)std::remove(pidFile.c_str());
        setEnv("FAKE_CLI_PID", pidFile);
        setEnv("FAKE_CLI_WATCH", watchFile);
    }


    size_t toolCalls() { return fake_->calls().size(); }

    void tell(const std::string& word) {
        std::string text = readFile(watchFile).value + word + "\n";
        ASSERT_FALSE(writeFile(watchFile, text, 0644));
    }

    static std::string file(const std::string& path) { return readFile(path).value; }

    static void expectFailed(const FlashFiles& f, const std::string& message) {
        WorkerStatus st = readStatus(f.statusPath);
        EXPECT_EQ(st.State, "failed");
        EXPECT_EQ(st.Message, message);
        EXPECT_EQ(st.ExitCode, 1);
        std::string log = file(f.logPath);
        const std::string last = "FLASH FAILED: " + message + "\r\n";
        ASSERT_GE(log.size(), last.size());
        EXPECT_EQ(log.substr(log.size() - last.size()), last);
    }

    static void expectDone(const FlashFiles& f) {
        EXPECT_EQ(file(f.statusPath), doneStatus());
        std::string log = file(f.logPath);
        const std::string last = "FLASH COMPLETE\r\n";
        ASSERT_GE(log.size(), last.size());
        EXPECT_EQ(log.substr(log.size() - last.size()), last);
    }

    // The log lines of one tool step before the tool's own output.
    static std::string stepHeader(const FlashFiles& f, const std::string& label, const std::vector<std::string>& args) {
        std::string line = f.cli;
        for (const std::string& a : args) line += " " + a;
        return "\r\n--- " + label + " ---\r\n" + line + "\r\n";
    }

private:
    std::unique_ptr<FakeCliSetup> fake_;
};

// ---------------------------------------------------------------------------
// A disk that fills up. The whole workspace lies on a small disk, filled so
// that only a chosen number of blocks is left when the worker starts.
// ---------------------------------------------------------------------------

#ifndef _WIN32

TEST_F(WorkerFaults, DiskFillingUpEndsTheRunAsDocumented) {
    // The blocks each file of the unpacking takes on a new disk.
    auto blocksOf = [](const std::string& rel, size_t block) {
        size_t size = file(shippedFile(rel)).size();
        return (size + block - 1) / block;
    };
    // What the unpacking adds to a workspace that holds only what the front
    // end wrote (its start wrote the two icons, which are rewritten in place),
    // up to the file named, and of that file a part or all.
    auto upTo = [&](const std::string& last, bool whole, size_t block) {
        size_t blocks = 0;
        for (const std::string& rel : kPayloadWriteOrder) {
            if (rel == "assets/favicon.ico" || rel == "assets/korva.ico") continue;
            if (rel == last) return blocks + (whole ? blocksOf(rel, block) : blocksOf(rel, block) / 2);
            blocks += blocksOf(rel, block);
        }
        return blocks;
    };
    const std::string sketch = "firmware/Korva_Tallybox_NodeMCU/Korva_Tallybox_NodeMCU.ino";
    const std::string header = "firmware/Korva_Tallybox_NodeMCU/config_generated.h";
    constexpr size_t kLogRoom = 4;  // blocks left for the log in the last case

    struct Case {
        const char* what;
        std::string lastFile;  // the unpacking's file during which the disk fills
        bool whole;            // that file still fits
        size_t extraBlocks;
        uint32_t exitCode;
        std::string error;  // "%h": the header's path; empty: the run succeeds
    };
    const Case cases[] = {
        // The failed unpacking is not reported; the worker goes on in its
        // workspace, where the sketch folder was never made.
        {"during the unpacking, at the logo", "assets/korva-logo.png", false, 0, 1,
         "open %h: No such file or directory"},
        {"during the unpacking, in the sketch", sketch, false, 0, 1, "write %h: No space left on device"},
        {"at the configuration header", sketch, true, 0, 1, "write %h: No space left on device"},
        // Log lines that do not fit are lost, "FLASH COMPLETE" among them;
        // the tool's output is still read to its end, and the flash completes.
        // (One more block for the lock file, which names the job's port
        // and start time.)
        {"during the job log", header, true, kLogRoom + 1, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlashFiles f = app("case" + std::to_string(n++));
        ASSERT_FALSE(makeDirs(f.workspace, 0755));
        SmallDisk disk;
        Error err = disk.mount(f.workspace, 4 << 20);
        if (err) GTEST_SKIP() << err.text();
        prepare(f,
                "[compile]\n"
                "out Sketch uses 312345 bytes (29%) of program storage space.\n"
                "flood out 1000000 80\n"
                "[upload]\n"
                "out Writing at 0x00000000... (0 %)\n"
                "out Writing at 0x00040000... (100 %)\n");
        const size_t block = disk.blockSize();
        err = disk.fillLeaving(upTo(c.lastFile, c.whole, block) + c.extraBlocks);
        ASSERT_FALSE(err) << err.text();

        EXPECT_EQ(runWorker(f.exe, f.jobPath), c.exitCode);
        if (!c.error.empty()) {
            std::string error = c.error;
            error.replace(error.find("%h"), 2, f.header);
            expectFailed(f, error);
            EXPECT_EQ(toolCalls(), 0u);
            continue;
        }
        // Done; the log has no room left for its closing line.
        EXPECT_EQ(file(f.statusPath), doneStatus());
        EXPECT_EQ(toolCalls(), 4u);
        // The log took every block it could get, and holds the run's lines in
        // order up to there: cut at most in its last line, never garbled.
        const std::string index = boardIndexList();
        const std::string before =
            std::string(kLogHeader) + "Korva native flash engine v" TALLY_VERSION " LAN\r\nPort: COM7\r\nBoard: esp8266\r\n" +
            "Network: disabled\r\nArduino CLI found: " + f.cli + "\r\n" +
            stepHeader(f, "Preparing Arduino core", {"core", "update-index", "--additional-urls", index}) +
            stepHeader(f, "Installing board core", {"core", "install", "esp8266:esp8266", "--additional-urls", index}) +
            "Firmware cache not used: board core esp8266:esp8266 is not installed in " + toolFolders.data + "\r\n" +
            stepHeader(f, "Compiling firmware",
                       {"compile", "--fqbn", "esp8266:esp8266:nodemcuv2",
                        joinPath({f.workspace, "firmware", "Korva_Tallybox_NodeMCU"}), "--additional-urls", index}) +
            "Sketch uses 312345 bytes (29%) of program storage space.\r\n";
        const std::string floodLine = "o" + std::string(78, '.') + "\r\n";
        std::string log = file(f.logPath);
        EXPECT_EQ(log.size(), (1 + kLogRoom) * block);
        ASSERT_GT(log.size(), before.size());
        EXPECT_EQ(log.substr(0, before.size()), before);
        for (size_t at = before.size(); at < log.size(); at += floodLine.size()) {
            size_t n = std::min(floodLine.size(), log.size() - at);
            ASSERT_EQ(log.compare(at, n, floodLine, 0, n), 0) << "at byte " << at;
        }
    }
}

#endif

// ---------------------------------------------------------------------------
// A tool killed in the middle of its step
// ---------------------------------------------------------------------------

TEST_F(WorkerFaults, AToolKilledInTheMiddleOfItsStepFailsTheRun) {
    FlashFiles f = app("app");
    prepare(f,
            "[compile]\n"
            "out Compiling sketch...\n"
            "rawout half a line\n"
            "pid\n"
            "sleep 60000\n");
    RunningProcess worker;
    startWorker(worker, f.exe, f.jobPath);
    ASSERT_TRUE(waitUntil([&] { return file(pidFile).find('\n') != std::string::npos; }, 60s));
    Error err = killProcess(static_cast<uint32_t>(std::stoul(file(pidFile))));
    ASSERT_FALSE(err) << err.text();

    EXPECT_EQ(finishWorker(worker), 1u);
#ifdef _WIN32
    const std::string message = "Compiling firmware failed: exit status 1";
#else
    const std::string message = "Compiling firmware failed: killed by signal 9";
#endif
    expectFailed(f, message);
    // What the tool printed before it died is in the log, its unfinished
    // last line included.
    const std::string tail = "Compiling sketch...\r\nhalf a line\r\nFLASH FAILED: " + message + "\r\n";
    std::string log = file(f.logPath);
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    EXPECT_EQ(toolCalls(), 3u) << "no upload after the failed step";
}

// ---------------------------------------------------------------------------
// A status file that can be neither read nor written for a while: on
// Windows another program holds it open without sharing it (a virus
// scanner, a backup); natively a folder stands in its place.
// ---------------------------------------------------------------------------

class BlockedFile {
public:
    explicit BlockedFile(const std::string& path) : path_(path) {}
    ~BlockedFile() { release(); }
    BlockedFile(const BlockedFile&) = delete;
    BlockedFile& operator=(const BlockedFile&) = delete;

    Error block() {
#ifdef _WIN32
        handle_ = CreateFileW(widen(path_).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return Error("CreateFile failed: " + std::to_string(GetLastError()));
#else
        if (std::remove(path_.c_str()) != 0 || ::mkdir(path_.c_str(), 0755) != 0) return Error("cannot block " + path_);
        blocked_ = true;
#endif
        return Error();
    }

    void release() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (blocked_) ::rmdir(path_.c_str());
        blocked_ = false;
#endif
    }

private:
    std::string path_;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    bool blocked_ = false;
#endif
};

bool isEmptyRecord(const WorkerStatus& st) { return st.State.empty() && st.Message.empty() && st.ExitCode == 0; }

TEST_F(WorkerFaults, AStatusFileBlockedForAWhileLosesOnlyItsUpdates) {
    struct Case {
        const char* what;
        bool releasedDuringUpload;
    };
    for (const Case c : {Case{"released during the upload", true}, Case{"blocked until the worker has ended", false}}) {
        SCOPED_TRACE(c.what);
        FlashFiles f = app(c.releasedDuringUpload ? "released" : "blocked");
        prepare(f, std::string("[compile]\n"
                               "out Compiling sketch...\n"
                               "waitfor blocked\n"
                               "out Writing at 0x00000000... (12 %)\n"
                               "[upload]\n") +
                       (c.releasedDuringUpload ? "waitfor released\n" : "") +
                       "out Writing at 0x00010000... (50 %)\n"
                       "out Writing at 0x00040000... (100 %)\n");
        BlockedFile status(f.statusPath);
        RunningProcess worker;
        startWorker(worker, f.exe, f.jobPath);

        // Blocked while the tool compiles, held through the start of the upload.
        ASSERT_TRUE(waitUntil([&] { return toolCalls() >= 3; }, 60s));
        ASSERT_FALSE(status.block());
        EXPECT_TRUE(isEmptyRecord(readStatus(f.statusPath))) << "the front end reads the empty record meanwhile";
        tell("blocked");
        if (c.releasedDuringUpload) {
            ASSERT_TRUE(waitUntil([&] { return toolCalls() >= 4; }, 60s));
            EXPECT_TRUE(isEmptyRecord(readStatus(f.statusPath)));
            status.release();
            tell("released");
        }

        uint32_t code = finishWorker(worker);
        EXPECT_EQ(code, 0u);
        std::string log = file(f.logPath);
        for (const char* line : {"Writing at 0x00000000... (12 %)\r\n", "Writing at 0x00040000... (100 %)\r\n"})
            EXPECT_NE(log.find(line), std::string::npos) << line;
        EXPECT_EQ(log.substr(log.size() - 16), "FLASH COMPLETE\r\n");
        if (c.releasedDuringUpload) {
            expectDone(f);
            continue;
        }
        // The final status could not be written: the front end's monitor,
        // seeing the worker gone without it, ends the job as failed.
        EXPECT_TRUE(isEmptyRecord(readStatus(f.statusPath)));
        status.release();
        JobMonitor monitor;
        monitorStarted(monitor);
        TickStep step = pollStep(monitor, {[&] { return readStatus(f.statusPath); },
                                           [&]() -> std::optional<uint32_t> { return code; }});
        EXPECT_EQ(step.kind, TickStep::Kind::WorkerStopped);
        EXPECT_EQ(step.statusLine, "Flash failed");
        EXPECT_EQ(step.logText, "Flash worker stopped unexpectedly (exit code 0).");
    }
}

// ---------------------------------------------------------------------------
// The front end reading the status file in a tight loop while the worker
// rewrites it for every progress line
// ---------------------------------------------------------------------------

TEST_F(WorkerFaults, StatusReadInATightLoopIsAWholeRecordOrEmpty) {
    FlashFiles f = app("app");
    std::string upload;
    for (int i = 0; i < 3000; i++)
        upload += "out Writing at 0x" + std::to_string(10000000 + i) + "... (" + std::to_string(i * 7 % 101) + " %)\n";
    prepare(f, "[upload]\n" + upload);

    using Record = std::tuple<std::string, std::string, int64_t>;
    std::set<Record> written = {{"starting", "Starting flash worker", 0},
                                {"running", "Preparing flash", 0},
                                {"running", "Preparing Arduino core", 0},
                                {"running", "Installing board core", 0},
                                {"running", "Compiling firmware", 0},
                                {"running", "Checking the unit...", 0},
                                {"done", doneWithoutUnit("COM7"), 0}};
    for (int p = 0; p <= 100; p++) written.insert({"running", "Writing " + std::to_string(p) + "%", 0});

    RunningProcess worker;
    std::atomic<bool> ended{false};
    uint32_t code = 99;
    startWorker(worker, f.exe, f.jobPath);
    std::thread waiter([&] {
        code = finishWorker(worker);
        ended = true;
    });
    size_t reads = 0, empty = 0;
    std::set<Record> seen;
    std::vector<Record> wrong;
    while (!ended) {
        WorkerStatus st = readStatus(f.statusPath);
        ++reads;
        if (isEmptyRecord(st)) {
            ++empty;
            continue;
        }
        Record r{st.State, st.Message, st.ExitCode};
        if (written.count(r))
            seen.insert(r);
        else if (wrong.size() < 10)
            wrong.push_back(r);
    }
    waiter.join();

    EXPECT_EQ(code, 0u);
    expectDone(f);
    for (const Record& r : wrong)
        ADD_FAILURE() << "read a record never written: " << std::get<0>(r) << " / " << std::get<1>(r) << " / "
                      << std::get<2>(r);
    EXPECT_GT(seen.size(), 10u) << reads << " reads, " << empty << " empty";
}

}  // namespace
