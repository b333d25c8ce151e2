// The upload step with the real runner and the fake tool replaying every
// recorded upload as the real tool passes esptool's output on (a failed
// esptool, exit code 2, makes the tool add its own line and exit with 1;
// the ESP8266 core's script exits 0 whatever happened). Checks the message,
// the hint, the chip, and the second upload at 115200 baud: when it runs,
// with which arguments, and that it can succeed.
#include "engine/flash/upload_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/path.h"
#include "engine/flash/flash_steps.h"
#include "engine/flash/upload_faults.h"
#include "launcher/job_files.h"
#include "platform/fs.h"
#include "support/default_job.h"
#include "support/fake_cli.h"
#include "support/temp_dir.h"
#include "support/tool_output.h"

namespace {

// The arduino-cli line after a failed uploader (not from a recording).
const char* kToolsOwnLine = "Failed uploading: uploading error: exit status 2";

// Runs runUpload over the real runCmd, with the fake tool standing in for arduino-cli. A test
// builds a script with replay(), hands it to upload(), then reads the returned error, the report,
// the log and the calls the fake tool recorded.
class UploadStep : public ::testing::Test {
protected:
    TempDir dir;
    // Needs dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    std::string logPath = dir.file("log.txt");

    // The script that replays a transcript as the tool would pass it on.
    static std::string replay(const ConnectTranscript& t, const std::string& out, const std::string& err) {
        // All of the recorded standard output is replayed before standard error, the same order in
        // which the parser's own tests read a transcript.
        std::string script = "replay out " + out + "\nreplay err " + err + "\n";
        // esptool's exit code 2 is not passed on: the tool's own line follows the recorded ones
        // and the script ends with 1. The parser must still report esptool's fatal line, not this
        // later one.
        if (t.exitCode != 0) return script + "err " + kToolsOwnLine + "\nexit 1\n";
        return script + "exit 0\n";
    }
    // The transcript is loaded here only for its exit code; the text itself is replayed from the
    // recorded files by path.
    static std::string replay(const std::string& name) {
        return replay(connectTranscript(name), toolOutputPath("connect/" + name + ".stdout"),
                      toolOutputPath("connect/" + name + ".stderr"));
    }

    // The job's upload step as the image cache leaves it.
    ToolStep uploadStep(const FlashJob& job) {
        // The markers let the step fail on its output alone. The v3.0 fault replays exit with 0,
        // so without them those uploads would pass for successes.
        ToolStep step{ToolStepKind::Upload,
                      "Uploading firmware",
                      {"upload", "-p", job.port, "--fqbn", boardFacts(job.board).fqbn, "--input-dir", dir.file("image"),
                       dir.file("sketch")},
                      kUploadFailureMarkers};
        return step;
    }

    // The image the compile kept, which the fake tool's upload checks.
    void SetUp() override {
        // An Error counts as true when something failed. A fatal failure in SetUp keeps the test
        // body from running.
        ASSERT_FALSE(makeDirs(dir.file("image"), 0755));
        for (const char* suffix : {".ino.bin", ".ino.bootloader.bin", ".ino.partitions.bin"})
            ASSERT_FALSE(writeFile(joinPath({dir.file("image"), std::string("sketch") + suffix}), "image", 0644));
    }

    // May be called many times in one test; each call replaces the fake tool's script and its
    // recorded calls. The setup stays in fake_ after the return, so that fqbns() can read the
    // calls.
    Error upload(const FlashJob& job, const std::string& script, UploadReport& report) {
        // Resetting first matters: a plain assignment would build the new setup and only then
        // destroy the old one, which would clear the environment the new one had just set.
        fake_.reset();  // its destructor clears the environment
        fake_ = std::make_unique<FakeCliSetup>(dir.path(), script);
        OutFile logf;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns an Error.
        EXPECT_FALSE(logf.openAppend(logPath, 0644));
        // The line end is added here, which is why the log checks below look for "\r\n".
        const LogSink log = [&](std::string_view line) { (void)logf.write(std::string(line) + "\r\n"); };
        const StatusSink status = [](const std::string&, const std::string&, int64_t) {};
        // Called once for each attempt, so twice when there is a second upload. The watch is
        // passed through to runCmd; without it runUpload could not follow the tool's lines.
        const StepRunner run = [&](const ToolStep& step, const StepWatch& watch) {
            return runCmd(logf, log, status, step, fakeCliPath(), {}, watch);
        };
        // The cancel question is answered with no each time, so a second upload depends on the
        // fault alone.
        return runUpload(uploadStep(job), job, run, [] { return false; }, log, report);
    }

    // The --fqbn of each call, and whether it kept the image folder.
    std::vector<std::string> fqbns() const {
        std::vector<std::string> out;
        for (const auto& call : fake_->calls()) {
            // Stopping one short of the end means call[i + 1] exists even if "--fqbn" were the
            // last argument.
            for (size_t i = 0; i + 1 < call.size(); ++i)
                if (call[i] == "--fqbn") out.push_back(call[i + 1]);
            // Checked for every call: a second upload that dropped the folder would no longer send
            // the image already compiled.
            EXPECT_NE(std::find(call.begin(), call.end(), "--input-dir"), call.end()) << "the same image, not compiled";
        }
        return out;
    }

    std::string log() const { return readFile(logPath).value; }

    // Held by pointer so that upload() can destroy one setup before it builds the next.
    std::unique_ptr<FakeCliSetup> fake_;
};

const ChipInfo kEsp8266{"ESP8266EX", "5c:cf:7f:12:34:56", "4MB"};
const ChipInfo kEsp32{"ESP32-D0WD-V3 (revision v3.1)", "24:6f:28:ab:cd:ef", ""};

// Both attempts replay the same transcript, so a fault worth a second upload fails twice. The
// error, hint and chip must then describe the second failure, and the recorded calls show whether
// there was one.
TEST_F(UploadStep, EveryRecordedUploadEndsWithItsMessageHintAndSecondChance) {
    struct Case {
        std::string name;
        // Compared whole: the prefix for the attempt that failed last, then esptool's fatal line.
        std::string error;  // empty: the upload succeeds
        std::string hint;
        bool secondUpload;
        ChipInfo chip;
    };
    // This prefix shows that the reported failure is the second attempt's; the one below belongs
    // to uploads that were tried once.
    const std::string slow = "Uploading firmware at 115200 baud failed: ";
    const std::string once = "Uploading firmware failed: ";
    const std::string boot = "hold BOOT/FLASH while plugging in, or try another cable";
    const std::string busy = "COM5 is in use by another program \xe2\x80\x94 close any serial monitor";
    // Names COM5, the job's port, while the fatal line in the same row still carries COM9 from the
    // recording.
    const std::string missing = "COM5 is not there \xe2\x80\x94 plugged in? Detect lists the ports";
    const std::vector<Case> cases = {
        {"v3.0-success", "", "", false, kEsp8266},
        {"v3.0-breaks", slow + "A fatal esptool.py error occurred: Timed out waiting for packet header", "", true,
         kEsp8266},
        {"v3.0-noanswer",
         slow + "A fatal esptool.py error occurred: Failed to connect to ESP8266: Timed out waiting for packet header",
         boot, true, {}},
        {"v3.0-portbusy",
         slow +
             "A fatal esptool.py error occurred: could not open port 'COM5': PermissionError(13, 'Access is denied.', "
             "None, 5)",
         busy, true, {}},
        {"v3.0-portmissing",
         once +
             "A fatal esptool.py error occurred: could not open port 'COM9': FileNotFoundError(2, 'The system cannot "
             "find the file specified.', None, 2)",
         missing, false, {}},
        {"v3.0-wrongchip", once + "A fatal esptool.py error occurred: This chip is ESP32 not ESP8266. Wrong --chip argument?",
         "The unit on COM5 is an ESP32, but ESP8266 / WEMOS was chosen", false, {}},
        {"v4.9.0-success", "", "", false, kEsp32},
        {"v4.9.0-breaks", slow + "A fatal error occurred: The chip stopped responding.", "", true, kEsp32},
        {"v4.9.0-wrongboot",
         slow +
             "A fatal error occurred: Failed to connect to ESP32: Wrong boot mode detected (0x13)! The chip needs to be "
             "in download mode.",
         boot, true, {}},
        {"v4.9.0-portmissing", once + "A fatal error occurred: Could not open COM9, the port is busy or doesn't exist.",
         missing, false, {}},
        {"v4.9.0-wrongchip", once + "A fatal error occurred: This chip is ESP8266, not ESP32. Wrong --chip argument?",
         "The unit on COM5 is an ESP8266, but ESP32 38-pin was chosen", false, {}},
        {"v5.0.0-success-TERM", "", "", false, kEsp32},
        {"v5.0.0-breaks-TERM", slow + "A fatal error occurred: The chip stopped responding.", "", true, kEsp32},
        {"v5.0.0-noanswer", slow + "A fatal error occurred: Failed to connect to ESP32: No serial data received.", boot,
         true, {}},
        {"v5.0.0-portbusy-TERM", slow + "A fatal error occurred: Could not open COM5, the port is busy or doesn't exist.",
         busy, true, {}},
        {"v5.0.0-wrongchip-TERM", once + "A fatal error occurred: This chip is ESP8266, not ESP32. Wrong chip argument?",
         "The unit on COM5 is an ESP8266, but ESP32 38-pin was chosen", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Board board = c.name.starts_with("v3") ? Board::Esp8266 : Board::Esp32;
        // The job's port: the hints name it, whatever port esptool was given.
        const FlashJob job = defaultJob(board, Network::WiFi, "COM5");
        UploadReport report;
        // A single [upload] section answers the call at the default speed and the one at 115200
        // alike.
        Error err = upload(job, "[upload]\n" + replay(c.name), report);
        EXPECT_EQ(err.text(), c.error);
        EXPECT_EQ(report.hint, c.hint);
        EXPECT_EQ(report.secondUpload, c.secondUpload);
        // The chip is reported for a failed upload too, if it got that far: v3.0-breaks still
        // gives the ESP8266EX with its MAC and size.
        EXPECT_EQ(report.chip, c.chip);
        const std::string fqbn = boardFacts(board).fqbn;
        if (c.secondUpload) {
            // Order counts: the board's default options first, the slow ones second, and no third
            // call.
            EXPECT_EQ(fqbns(), (std::vector<std::string>{fqbn, slowUploadFqbn(board)}));
            EXPECT_NE(log().find("uploading the same image once more at 115200 baud\r\n"), std::string::npos) << log();
        } else {
            EXPECT_EQ(fqbns(), (std::vector<std::string>{fqbn}));
        }
    }
}

TEST_F(UploadStep, TheSecondUploadAt115200CanSucceed) {
    // The cable fails at the board's default speed and works at 115200.
    struct Case {
        Board board;
        const char* failing;
        const char* working;
        ChipInfo chip;
    } cases[] = {
        {Board::Esp8266, "v3.0-breaks", "v3.0-success", kEsp8266},
        {Board::Esp32, "v5.0.0-noanswer", "v5.0.0-success", kEsp32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        const FlashJob job = defaultJob(c.board, Network::WiFi, "COM5");
        UploadReport report;
        // Gives the two attempts different transcripts: the call at 115200 replays the working
        // one, the call at the default speed the failing one.
        Error err = upload(job, "[upload @115200]\n" + replay(c.working) + "[upload]\n" + replay(c.failing), report);
        EXPECT_FALSE(err) << err.text();
        // Tells that a second upload was made, not that it failed, so it stays true after the
        // success.
        EXPECT_TRUE(report.secondUpload);
        // The first attempt's hint must not outlive it: v5.0.0-noanswer alone would leave the
        // BOOT/FLASH advice.
        EXPECT_EQ(report.hint, "");
        // After v5.0.0-noanswer the first attempt knew no chip, so the expected one can only come
        // from the second.
        EXPECT_EQ(report.chip, c.chip);
        EXPECT_EQ(fqbns(), (std::vector<std::string>{boardFacts(c.board).fqbn, slowUploadFqbn(c.board)}));
        // The header is the step's title with the speed added, so the log shows where the second
        // attempt begins.
        EXPECT_NE(log().find("\r\n--- Uploading firmware at 115200 baud ---\r\n"), std::string::npos);
    }
}

// The replayed tool exits with 0 and prints no fatal line, yet the step must fail, because the
// chip reports 1MB and the build needs 4MB. The size line then takes the place of the fatal line
// in the message.
TEST_F(UploadStep, AChipWithTooLittleFlashFailsTheUploadThatWroteIt) {
    ConnectTranscript t = connectTranscript("v3.0-success");
    const size_t at = t.out.find("Auto-detected Flash size: 4MB");
    ASSERT_NE(at, std::string::npos);
    // Old and new text are both 29 characters long, so only the size changes.
    t.out.replace(at, 29, "Auto-detected Flash size: 1MB");
    // The fake tool replays from files, so the altered transcript has to be written to disk first.
    ASSERT_FALSE(writeFile(dir.file("small.stdout"), t.out, 0644));
    ASSERT_FALSE(writeFile(dir.file("small.stderr"), t.err, 0644));
    UploadReport report;
    Error err = upload(defaultJob(Board::Esp8266, Network::WiFi, "COM5"),
                       "[upload]\n" + replay(t, dir.file("small.stdout"), dir.file("small.stderr")), report);
    EXPECT_EQ(err.text(), "Uploading firmware failed: Auto-detected Flash size: 1MB");
    EXPECT_EQ(report.hint, "The unit on COM5 has 1MB of flash, but this build needs 4MB");
    EXPECT_FALSE(report.secondUpload) << "another speed gives no more flash";
    EXPECT_EQ(report.chip.flashSize, "1MB");
}

// Uses a runner that starts no tool and returns the cancelled error at once. A cancel is no upload
// fault, so runUpload must pass it on as it is, without trying the slower speed.
TEST_F(UploadStep, ACancelledFirstUploadHasNoSecond) {
    OutFile logf;
    ASSERT_FALSE(logf.openAppend(logPath, 0644));
    const LogSink log = [&](std::string_view line) { (void)logf.write(std::string(line) + "\r\n"); };
    const FlashJob job = defaultJob(Board::Esp32, Network::WiFi, "COM5");
    // Counts the attempts, as there is no fake tool here to record them.
    int runs = 0;
    const StepRunner run = [&](const ToolStep&, const StepWatch&) {
        ++runs;
        return cancelledError();
    };
    UploadReport report;
    EXPECT_TRUE(isCancelled(runUpload(uploadStep(job), job, run, [] { return true; }, log, report)));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(report.secondUpload);
}

}  // namespace
