// The real upload tools' output (tests/fixtures/tool-output) replayed by the
// fake command-line tool through the real worker process. The fake sends the
// output piece by piece, each piece ending at a CR, and after each piece that
// holds a percentage waits until the test lets it go on; the test lets it go
// once the status file shows the figure that piece must give, so the status
// sequence is checked figure by figure, each figure before the LF of its
// line has been sent.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/path.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/source_path.h"
#include "support/temp_dir.h"
#include "support/tool_output.h"
#include "support/unit_check_expect.h"

namespace {

using namespace std::chrono_literals;

// Wine may take seconds to start a process; no single figure takes longer.
constexpr auto kFigureLimit = 30s;

class WorkerToolOutput : public FlashFilesTest {
protected:
    WorkerToolOutput() : FlashFilesTest("Flash Station") {}

    std::string watchPath = root.file("gates.txt");

    void SetUp() override {
        ASSERT_FALSE(makeDirs(appDir, 0755));
        Error err = copyExecutable(appExePath(), exe);
        ASSERT_FALSE(err) << err.text();
    }
    void TearDown() override { setEnv("FAKE_CLI_WATCH", ""); }

    // The workspace as the front end leaves it, the fake tool provisioned;
    // every step but the upload ends at once.
    void prepare(const std::string& script) {
        ASSERT_FALSE(makeDirs(parentPath(cli), 0755));
        ASSERT_FALSE(copyExecutable(fakeCliPath(), cli));
        writeFrontEndFiles(job(Board::Esp32));
        ASSERT_FALSE(writeFile(watchPath, "", 0644));
        setEnv("FAKE_CLI_WATCH", watchPath);
        fake_.reset();
        fake_ = std::make_unique<FakeCliSetup>(root.path(), script);
    }

    // The job log from the upload step's header on.
    std::string uploadLog() {
        const std::string header = "\r\n--- Uploading firmware ---\r\n";
        std::string log = readFile(logPath).value;
        size_t at = log.find(header);
        if (at == std::string::npos) return "";
        size_t cmdEnd = log.find("\r\n", at + header.size());
        return cmdEnd == std::string::npos ? "" : log.substr(cmdEnd + 2);
    }

private:
    std::unique_ptr<FakeCliSetup> fake_;
};

std::vector<std::string> figures(const std::string& list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string f; in >> f;) out.push_back("Writing " + f + "%");
    return out;
}

}  // namespace

TEST_F(WorkerToolOutput, EachFigureReachesTheStatusFileBeforeItsLineEnds) {
    struct Case {
        std::string file;
        std::string figures;  // the status after each piece holding a "%", in order
    };
    const std::vector<Case> cases = {
        {"esp8266-esptool-3.0-upload-ok.stdout", "8 16 25 33 41 50 58 66 75 83 91 100"},
        {"esp32-esptool-4.9.0-upload-ok.stdout",
         "100 100 100 3 6 10 13 17 20 24 27 31 34 37 41 44 48 51 55 58 62 65 68 72 75 79 82 86 89 93 96 100"},
        {"esp32-esptool-5.0.0-upload-ok.stdout",
         "0 100 0 100 0 100 0 3 7 10 14 17 21 24 28 31 35 38 42 45 49 52 56 59 63 66 70 73 77 80 84 87 91 94 98 100"},
        {"esp32-esptool-5.0.0-upload-ok-TERM-xterm.stdout",
         "0 100 0 100 0 100 0 3 7 10 14 17 21 24 28 31 35 38 42 45 49 52 56 59 63 66 70 73 77 80 84 87 91 94 98 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = toolOutput(c.file);
        ASSERT_FALSE(bytes.empty());
        const std::string whole = asLogLines(bytes);
        prepare("[upload]\nreplay out gate " + toolOutputPath(c.file) + "\n");
        RunningProcess worker;
        ASSERT_FALSE(worker.start(exe, {"--flash-worker", jobPath}));

        const std::vector<std::string> expected = figures(c.figures);
        std::vector<std::string> seen;
        for (size_t k = 0; k < expected.size(); ++k) {
            std::string status;
            bool reached = waitUntil(
                [&] {
                    status = readStatus(statusPath).Message;
                    return status == expected[k];
                },
                kFigureLimit);
            seen.push_back(status);
            if (!reached) break;
            // The piece's line has not ended yet: the log holds only the
            // lines before it.
            std::string log = uploadLog();
            EXPECT_TRUE(log.size() < whole.size() && whole.compare(0, log.size(), log) == 0)
                << "figure " << k << ", log: " << log;
            ASSERT_FALSE(writeFile(watchPath, readFile(watchPath).value + "[" + std::to_string(k + 1) + "]\n", 0644));
        }
        EXPECT_EQ(seen, expected);

        Result<uint32_t> rc = worker.wait();
        ASSERT_FALSE(rc.err) << rc.err.text();
        EXPECT_EQ(rc.value, 0u);
        WorkerStatus st = readStatus(statusPath);
        EXPECT_EQ(st.State, "done");
        EXPECT_EQ(st.Message, doneWithoutUnit("COM7"));
        EXPECT_EQ(uploadLog(), whole + logEndWithoutUnit("COM7"));
    }
}

TEST_F(WorkerToolOutput, AnUploadThatExitsWithZeroAfterAFatalErrorFails) {
    const std::string out = toolOutputPath("esp8266-core-3.1.2-upload-failed-exit0.stdout");
    const std::string err = toolOutputPath("esp8266-core-3.1.2-upload-failed-exit0.stderr");
    const std::string fatalLine =
        "A fatal esptool.py error occurred: [Errno 2] could not open port /dev/ttyUSB_NOPE: [Errno 2] No such file "
        "or directory: '/dev/ttyUSB_NOPE'";
    struct Case {
        const char* name;
        std::string script;
        uint32_t code;
        std::string message;
    };
    const std::vector<Case> cases = {
        // The port is not there: no second upload, and the hint after the
        // tool's own line.
        {"upload", "[upload]\nreplay out " + out + "\nreplay err " + err + "\nexit 0\n", 1,
         "Uploading firmware failed: " + fatalLine + "\r\nCOM7 is not there \xe2\x80\x94 plugged in? Detect lists the ports"},
        // Only the upload step looks for the line.
        {"compile", "[compile]\nreplay out " + out + "\nreplay err " + err + "\nexit 0\n", 0, doneWithoutUnit("COM7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.script);
        Result<uint32_t> rc = runProcess(exe, {"--flash-worker", jobPath});
        ASSERT_FALSE(rc.err) << rc.err.text();
        EXPECT_EQ(rc.value, c.code);
        WorkerStatus st = readStatus(statusPath);
        EXPECT_EQ(st.State, c.code == 0 ? "done" : "failed");
        EXPECT_EQ(st.Message, c.message);
        EXPECT_EQ(st.ExitCode, static_cast<int64_t>(c.code));
        std::string log = readFile(logPath).value;
        EXPECT_NE(log.find("\r\n" + fatalLine + "\r\n"), std::string::npos) << log;
        if (c.code != 0) {
            EXPECT_TRUE(log.ends_with("\r\nFLASH FAILED: " + c.message + "\r\n")) << log;
            EXPECT_EQ(log.find("FLASH COMPLETE"), std::string::npos);
        } else {
            EXPECT_TRUE(log.ends_with("\r\n" + logEndWithoutUnit("COM7"))) << log;
        }
    }
}
