// The recorded uploads that fail (a wrong chip, no answer, a port in use or
// missing, a transfer that breaks) through the real worker process, the
// fake tool replaying them as the real tool passes them on: the final
// message (the tool's line, then the hint), whether the second upload at
// 115200 baud ran, and the job's row in the flash record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/flash/upload_faults.h"
#include "launcher/job_files.h"
#include "platform/fs.h"
#include "support/csv.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/tool_folders.h"
#include "support/tool_output.h"
#include "support/unit_check_expect.h"
#include "support/worker_run.h"

namespace {

// Plays recorded tool transcripts through the installed program and looks at what each run leaves
// behind. A test builds a script from replay(), and flash() hands it to a new fake tool and runs
// the worker to its end. The test then compares the exit code, status file, job log, flash record
// and the fake's recorded calls. Runs within one test share the workspace, so the flash record
// grows by a row per run, while the recorded calls start afresh.
class WorkerUploadFaults : public FlashFilesTest {
protected:
    WorkerUploadFaults() : FlashFilesTest("Flash Station") {}

    // root belongs to the base class, so it exists before this member is built and outlives it.
    ToolFoldersSetup toolFolders{root.file("arduino")};

    void SetUp() override { installProgram(appDir); }

    // The transcript as the tool passes it on: after a failed esptool, its
    // own line and exit code 1.
    static std::string replay(const std::string& name) {
        const ConnectTranscript t = connectTranscript(name);
        std::string script = "replay out " + toolOutputPath("connect/" + name + ".stdout") + "\nreplay err " +
                             toolOutputPath("connect/" + name + ".stderr") + "\n";
        // The recorded exit code only chooses the ending: whatever its nonzero value, the script
        // ends with 1. The added line comes after esptool's own fatal line, so a worker that
        // simply quoted the last line of output would miss the expected reason.
        return script + (t.exitCode != 0 ? "err Failed uploading: uploading error: exit status 2\nexit 1\n" : "exit 0\n");
    }

    uint32_t flash(Board board, const std::string& script) {
        writeFrontEndFiles(job(board));
        // Both setups use the same root. Without the reset, the new one would be built first and
        // the old one destroyed after it, so any cleanup by the old one would hit its successor.
        fake_.reset();
        fake_ = std::make_unique<FakeCliSetup>(root.path(), script);
        return runWorker(exe, jobPath);
    }

    // Needs an earlier flash(), since fake_ is null until then. The order is that of the calls, so
    // a second upload comes second.
    std::vector<std::string> uploadFqbns() const {
        std::vector<std::string> out;
        // Compile calls carry --fqbn too, hence the test on the subcommand. The bound i + 1 keeps
        // a trailing --fqbn without a value from being read past the end.
        for (const auto& call : fake_->calls())
            if (!call.empty() && call[0] == "upload")
                for (size_t i = 0; i + 1 < call.size(); ++i)
                    if (call[i] == "--fqbn") out.push_back(call[i + 1]);
        return out;
    }

    std::unique_ptr<FakeCliSetup> fake_;
};

TEST_F(WorkerUploadFaults, EachFaultEndsWithTheToolsLineItsHintAndItsRow) {
    const std::string slow = "Uploading firmware at 115200 baud failed: ";
    const std::string once = "Uploading firmware failed: ";
    struct Case {
        std::string transcript;
        Board board;
        std::string reason;  // the message's first line
        std::string hint;    // its second; empty: none
        bool secondUpload;
        std::string chip, mac;
    };
    // Hints name the job's port, COM7, even where the recorded line names COM5 or COM9. A wrong
    // chip or a missing port ends the job after one upload; the other faults get the second one,
    // and the reason then carries its prefix.
    const std::vector<Case> cases = {
        {"v3.0-wrongchip", Board::Esp8266,
         once + "A fatal esptool.py error occurred: This chip is ESP32 not ESP8266. Wrong --chip argument?",
         "The unit on COM7 is an ESP32, but ESP8266 / WEMOS was chosen", false, "", ""},
        {"v4.9.0-noanswer", Board::Esp32,
         slow + "A fatal error occurred: Failed to connect to ESP32: No serial data received.",
         "hold BOOT/FLASH while plugging in, or try another cable", true, "", ""},
        {"v5.0.0-portbusy-TERM", Board::Esp32,
         slow + "A fatal error occurred: Could not open COM5, the port is busy or doesn't exist.",
         "COM7 is in use by another program \xe2\x80\x94 close any serial monitor", true, "", ""},
        {"v3.0-portmissing", Board::Esp8266,
         once +
             "A fatal esptool.py error occurred: could not open port 'COM9': FileNotFoundError(2, 'The system cannot "
             "find the file specified.', None, 2)",
         "COM7 is not there \xe2\x80\x94 plugged in? Detect lists the ports", false, "", ""},
        {"v5.0.0-breaks", Board::Esp32, slow + "A fatal error occurred: The chip stopped responding.", "", true,
         "ESP32-D0WD-V3 (revision v3.1)", "24:6f:28:ab:cd:ef"},
    };
    size_t rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        // The script has only a plain [upload] section, which also answers the upload at 115200
        // baud, so both attempts fail alike.
        EXPECT_EQ(flash(c.board, "[upload]\n" + replay(c.transcript)), 1u);
        const std::string message = c.hint.empty() ? c.reason : c.reason + "\r\n" + c.hint;
        const WorkerStatus st = readStatus(statusPath);
        EXPECT_EQ(st.State, "failed");
        EXPECT_EQ(st.Message, message);
        const std::string log = readFile(logPath).value;
        EXPECT_TRUE(log.ends_with("FLASH FAILED: " + message + "\r\n")) << log;
        const std::string fqbn = boardFacts(c.board).fqbn;
        // The two uploads are told apart by their board name: the slower speed is asked for
        // through a different fqbn.
        const std::vector<std::string> uploads = c.secondUpload ? std::vector<std::string>{fqbn, slowUploadFqbn(c.board)}
                                                                : std::vector<std::string>{fqbn};
        EXPECT_EQ(uploadFqbns(), uploads);
        EXPECT_EQ(log.find("once more at 115200 baud") != std::string::npos, c.secondUpload);

        const auto record = recordRows(readFile(joinPath({workspace, "flash_record.csv"})).value);
        // The count goes up before the comparison, so the first case expects 1 row and the fifth
        // 5. A mismatch leaves the test here, before back() could touch an empty list.
        ASSERT_EQ(record.size(), ++rows);
        const auto& row = record.back();
        EXPECT_EQ(row.at("port"), "COM7");
        EXPECT_EQ(row.at("board"), boardFacts(c.board).modelName);
        // The step is named without the speed even when the second upload failed; the notes column
        // tells that.
        EXPECT_EQ(row.at("result"), "failed at Uploading firmware");
        EXPECT_EQ(row.at("reason"), c.reason);
        EXPECT_EQ(row.at("hint"), c.hint);
        EXPECT_EQ(row.at("notes"), c.secondUpload ? "a second upload at 115200 baud failed too" : "");
        // Chip and MAC are filled only for the transfer that broke midway.
        EXPECT_EQ(row.at("chip"), c.chip);
        EXPECT_EQ(row.at("mac"), c.mac);
        EXPECT_EQ(row.at("unit_report"), "");
    }
}

TEST_F(WorkerUploadFaults, AnUploadThatFailsFastPassesAt115200WithoutACompile) {
    // The section marked @115200 answers the second upload and the plain one the first, so the
    // first breaks and the second succeeds.
    EXPECT_EQ(flash(Board::Esp32, "[upload @115200]\n" + replay("v4.9.0-success") + "[upload]\n" + replay("v4.9.0-breaks")),
              0u);
    EXPECT_EQ(readStatus(statusPath).Message, doneWithoutUnit("COM7"));
    // One compile, two uploads.
    std::vector<std::string> commands;
    for (const auto& call : fake_->calls()) commands.push_back(call.at(0));
    // The two core calls are the index update and the core install.
    EXPECT_EQ(commands, (std::vector<std::string>{"core", "core", "compile", "upload", "upload"}));
    const std::string log = readFile(logPath).value;
    EXPECT_NE(log.find("The upload failed (A fatal error occurred: The chip stopped responding.); uploading the same "
                       "image once more at 115200 baud\r\n\r\n--- Uploading firmware at 115200 baud ---\r\n"),
              std::string::npos)
        << log;
    const auto record = recordRows(readFile(joinPath({workspace, "flash_record.csv"})).value);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].at("result"), "passed");
    EXPECT_EQ(record[0].at("notes"), "passed on a second upload at 115200 baud");
    EXPECT_EQ(record[0].at("chip"), "ESP32-D0WD-V3 (revision v3.1)");
    EXPECT_EQ(record[0].at("mac"), "24:6f:28:ab:cd:ef");
    // The upload passed, so the unit check ran but got nothing from COM7; after a failed upload
    // this column is empty instead.
    EXPECT_EQ(record[0].at("unit_report"), "nothing read");
}

}  // namespace
