// The real worker process flashing with the fake tool to a pseudo-terminal
// that stands for the board: after the upload it reads the unit's console
// and ends on what the unit reported, with the status "done" whatever that
// was.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tally_version.h"
#include "common/path.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/worker_run.h"
#include "support/pty.h"
#include "support/source_path.h"
#include "support/temp_dir.h"
#include "support/unit_console_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = kWorkerRunLimit;

class WorkerUnitCheck : public FlashFilesTest {
protected:
    WorkerUnitCheck() : FlashFilesTest("app") {}

    std::unique_ptr<FakeCliSetup> fake;
    RunningProcess worker;

    void SetUp() override {
        ASSERT_FALSE(makeDirs(parentPath(cli), 0755));
        ASSERT_FALSE(copyExecutable(appExePath(), exe));
        ASSERT_FALSE(copyExecutable(fakeCliPath(), cli));
        fake = std::make_unique<FakeCliSetup>(root.path(),
                                              "[upload]\nout Writing at 0x00000000... (100 %)\nout Hard resetting via RTS pin...\n");
    }
    void TearDown() override { setEnv("TALLYBOX_UNIT_CHECK_SECONDS", ""); }

    void start(const std::string& port) {
        writeFrontEndFiles(job(Board::Esp8266, Network::WiFi, port));
        startWorker(worker, exe, jobPath);
    }

    // The status messages as read until the worker ends, each once in a row
    // (a fast step may be missed; the unit check lasts long enough to be seen).
    std::vector<std::string> follow(const std::function<void(const std::string&)>& onMessage = {}) {
        std::vector<std::string> seen;
        const auto look = [&] {
            WorkerStatus st = readStatus(statusPath);
            if (!st.Message.empty() && (seen.empty() || seen.back() != st.Message)) {
                seen.push_back(st.Message);
                if (onMessage) onMessage(st.Message);
            }
            return st.State == "done" || st.State == "failed";
        };
        EXPECT_TRUE(waitUntil(look, kRunLimit)) << "the worker did not end";
        bool hung = false;
        Result<uint32_t> rc = worker.waitAtMost(kRunLimit, hung);
        EXPECT_FALSE(hung);
        EXPECT_EQ(rc.value, 0u);
        (void)look();
        return seen;
    }

    std::string log() { return readFile(logPath).value; }
};

// The last lines of the log, after the upload's own.
std::string afterUpload(const std::string& log) {
    const std::string mark = "Hard resetting via RTS pin...\r\n";
    size_t at = log.rfind(mark);
    return at == std::string::npos ? log : log.substr(at + mark.size());
}

TEST_F(WorkerUnitCheck, EndsOnTheUnitsReportOrOnTheTimeLimit) {
    struct Case {
        const char* name;
        std::string console;
        const char* seconds;
        std::string message;
        std::string logEnd;  // after the reset note
    } cases[] = {
        {"paired", unitConsole("wifi-paired.console"), "600", "Flash complete. Device Key: tally-box-eec159",
         "unit: Main WiFi IP: 127.0.0.1\r\nunit: MAC: A4:CF:12:EE:C1:59\r\nunit: POST /tally-box/api/register code=200\r\n"
         "unit: Detected/paired by Korva.\r\nunit: Device Key: tally-box-eec159\r\nFLASH COMPLETE\r\n"},
        {"silent unit", "", "1",
         "Flash complete, but the unit printed nothing in 1 s: check its power and the board type", "FLASH COMPLETE\r\n"},
        {"unit stuck connecting",
         "\r\nKorva Tally Box Firmware v" TALLY_VERSION " ESP32/ESP8266 Remote GPIO + Optional LAN\r\nDevice Key: tally-box-eec159\r\n"
         "Connecting to main vendo WiFi: Vendo\r\n...",
         "1", "Flash complete. Device Key: tally-box-eec159",
         "unit: Device Key: tally-box-eec159\r\nunit: Connecting to main vendo WiFi: Vendo\r\nunit: ...\r\nFLASH COMPLETE\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_GE(pty.held, 0);
        pty.write(c.console);
        setEnv("TALLYBOX_UNIT_CHECK_SECONDS", c.seconds);
        start(pty.port);
        std::vector<std::string> seen = follow();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen.back(), c.message);
        // A whole report waiting on the port ends the check too soon to be
        // seen for sure; one that runs out of time is.
        if (std::string(c.seconds) == "1") {
            EXPECT_EQ(seen[seen.size() - 2], "Checking the unit...");
        }
        EXPECT_EQ(readStatus(statusPath).State, "done");
        const std::string tail = afterUpload(log());
        EXPECT_TRUE(tail.starts_with("Unit check: the board was not restarted (reset " + pty.port + ": ")) << tail;
        EXPECT_TRUE(tail.ends_with(c.logEnd)) << tail;
    }
}

TEST_F(WorkerUnitCheck, APortThatVanishesWhileReadIsReportedAndTheFlashStaysDone) {
    Pty pty;
    ASSERT_GE(pty.held, 0);
    start(pty.port);
    std::vector<std::string> seen = follow([&](const std::string& message) {
        if (message != "Checking the unit...") return;
        pty.write("\r\nKorva Tally Box Firmware v" TALLY_VERSION " ESP32/ESP8266 Remote GPIO + Optional LAN\r\n");
        // Gone once the worker has logged the banner (the USB cable pulled).
        EXPECT_TRUE(waitUntil([&] { return log().find("unit: Korva Tally Box") != std::string::npos; }, kRunLimit));
        pty.closeBoardEnd();
    });
    const std::string gone = "read " + pty.port + ": the port went away";
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], "Checking the unit...");
    EXPECT_EQ(seen.back(), "Flash complete (the unit's console could not be read: " + gone + ")");
    EXPECT_EQ(readStatus(statusPath).State, "done");
    // The port is tried once more, and is not there.
    EXPECT_TRUE(log().ends_with("unit: Korva Tally Box Firmware v" TALLY_VERSION " ESP32/ESP8266 Remote GPIO + Optional LAN\r\n"
                                "Unit check: " + gone + "\r\nUnit check: open " + pty.port +
                                ": No such file or directory\r\nFLASH COMPLETE\r\n"))
        << afterUpload(log());
}

}  // namespace

#endif
