// The product run as its own process, as the front end starts it: a copy of
// the executable in a folder whose path has blanks, the fake command-line
// tool already in the workspace's tools folder, a job file, and
// "--flash-worker <job file>". Checks the exit code, the job log and status
// file byte for byte, what the tool was asked to do and the header written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/fs_path.h"
#include "common/path.h"
#include "engine/firmware/config_header.h"
#include "engine/firmware/pin_rules.h"
#include "engine/toolchain/settings.h"
#include "engine/toolchain/toolset.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/payload_files.h"
#include "support/source_path.h"
#include "support/temp_dir.h"
#include "support/tool_folders.h"
#include "support/unit_check_expect.h"

namespace {

#ifndef _WIN32
// Lists every entry below dir as relative paths with '/' separators.
void listTree(const std::string& dir, const std::string& rel, std::vector<std::string>& out);
#endif

class AppProcess : public FlashFilesTest {
protected:
    AppProcess() : FlashFilesTest("Flash Station") {}

    // The tool's folders, with no core installed: the image cache stays out.
    ToolFoldersSetup toolFolders{root.file("arduino")};
    // "Flash Station" holds a blank, which the compilers cannot take: the
    // compile reads a copy of the sketch below the tool's root and builds
    // there, and the upload takes the image from there.
    const std::string toolRoot = parentPath(toolFolders.data);
    const std::string sketchCopy = joinPath({toolRoot, "sketch", "Korva_Tallybox_NodeMCU"});
    const std::string buildDir = joinPath({toolRoot, "build"});
    const std::string rootLine = "The tool works in " + toolRoot +
                                 ": the compilers cannot take the letters, blanks or signs in the program's folder " +
                                 workspace;

    void SetUp() override {
        ASSERT_FALSE(makeDirs(appDir, 0755));
        Error err = copyExecutable(appExePath(), exe);
        ASSERT_FALSE(err) << err.text();
    }

    // The workspace as the front end leaves it before starting a worker, with
    // the fake tool already provisioned.
    void prepareJob(const FlashConfig& cfg, const std::string& script) {
        ASSERT_FALSE(makeDirs(tools, 0755));
        ASSERT_FALSE(copyExecutable(fakeCliPath(), cli));
        ASSERT_FALSE(writeLogHeader(logPath));
        writeStatus(statusPath, "starting", "Starting flash worker", 0);
        ASSERT_FALSE(writeFile(jobPath, encodeFlashConfig(cfg), 0644));
        fake_.reset();  // its destructor clears the environment
        fake_ = std::make_unique<FakeCliSetup>(root.path(), script);
    }

    // The job file's record of the ESP8266 defaults, as the front end
    // writes it but for the work folder, which the worker replaces with its
    // own workspace.
    FlashConfig jobRecord() const {
        FlashConfig c = configFromJob(job());
        c.WorkDir = "a folder the worker replaces with its own workspace";
        return c;
    }

    uint32_t runWorker(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--flash-worker", jobPath};
        args.insert(args.end(), extra.begin(), extra.end());
        Result<uint32_t> rc = runProcess(exe, args);
        EXPECT_FALSE(rc.err) << rc.err.text();
        return rc.value;
    }

    std::vector<std::vector<std::string>> toolCalls() { return fake_->calls(); }
    std::string file(const std::string& path) { return readFile(path).value; }

    // The log lines of one tool step, before the tool's own output.
    std::string stepHeader(const std::string& label, const std::vector<std::string>& args) {
        std::string line = cli;
        for (const std::string& a : args) line += " " + a;
        return "\r\n--- " + label + " ---\r\n" + line + "\r\n";
    }

private:
    std::unique_ptr<FakeCliSetup> fake_;
};

const std::string kToolScript =
    "[core update-index]\n"
    "out Downloading index: package_esp8266com_index.json downloaded\n"
    "[core install]\n"
    "out Platform esp8266:esp8266@3.1.2 already installed\n"
    "[compile]\n"
    "out Sketch uses 312345 bytes (29%) of program storage space.\n"
    "err warning: unused variable 'x'\n"
    "[upload]\n"
    "out Writing at 0x00000000... (0 %)\n"
    "out Writing at 0x00010000... (37 %)\n"
    "out Writing at 0x00040000... (100 %)\n"
    "rawout Hard resetting via RTS pin...\n";

}  // namespace

TEST_F(AppProcess, WorkerFlashesAJobEndToEnd) {
    prepareJob(jobRecord(), kToolScript);
    ASSERT_EQ(runWorker(), 0u);

    const std::string index = boardIndexList();
    const std::vector<std::vector<std::string>> expectedCalls = {
        {"core", "update-index", "--additional-urls", index},
        {"core", "install", pinnedCoreRef(Board::Esp8266), "--additional-urls", index},
        {"compile", "--fqbn", "esp8266:esp8266:nodemcuv2", "--build-path", buildDir, sketchCopy, "--additional-urls", index},
        {"upload", "-p", "COM7", "--fqbn", "esp8266:esp8266:nodemcuv2", "--input-dir", buildDir, sketchCopy,
         "--additional-urls", index},
    };
    EXPECT_EQ(toolCalls(), expectedCalls);

    const std::string expectedLog =
        std::string(kLogHeader) +
        "Korva native flash engine v" TALLY_VERSION " LAN\r\n"
        "Port: COM7\r\n"
        "Board: esp8266\r\n"
        "Network: disabled\r\n"
        "Arduino CLI found: " + cli + "\r\n" + rootLine + "\r\n" +
        stepHeader("Preparing Arduino core", expectedCalls[0]) +
        "Downloading index: package_esp8266com_index.json downloaded\r\n" +
        stepHeader("Installing board core", expectedCalls[1]) +
        "Platform esp8266:esp8266@3.1.2 already installed\r\n"
        "Firmware cache not used: board core esp8266:esp8266 is not installed in " + toolFolders.data + "\r\n" +
        stepHeader("Compiling firmware", expectedCalls[2]);
    std::string log = file(logPath);
    ASSERT_EQ(log.substr(0, expectedLog.size()), expectedLog);
    // The compile step's two streams may interleave at line boundaries.
    std::string rest = log.substr(expectedLog.size());
    const std::string compileOut = "Sketch uses 312345 bytes (29%) of program storage space.\r\n";
    const std::string compileErr = "warning: unused variable 'x'\r\n";
    ASSERT_TRUE(rest.rfind(compileOut + compileErr, 0) == 0 || rest.rfind(compileErr + compileOut, 0) == 0) << rest;
    EXPECT_EQ(rest.substr(compileOut.size() + compileErr.size()),
              stepHeader("Uploading firmware", expectedCalls[3]) +
                  "Writing at 0x00000000... (0 %)\r\n"
                  "Writing at 0x00010000... (37 %)\r\n"
                  "Writing at 0x00040000... (100 %)\r\n"
                  "Hard resetting via RTS pin...\r\n" +
                  logEndWithoutUnit("COM7"));

    EXPECT_EQ(file(statusPath),
              "{\n  \"state\": \"done\",\n  \"message\": \"" + doneWithoutUnit("COM7") + "\",\n  \"exit_code\": 0\n}");

    const FlashJob written = job();
    EXPECT_EQ(file(header), renderFirmwareConfig(written.board, written.network,
                                                 checkPins(written.board, written.network, written.pins).value));

    // Everything else of the payload is unpacked with the shipped bytes.
    for (const std::string& rel : kPayloadWriteOrder) {
        if (rel.find("config_generated.h") != std::string::npos) continue;
        EXPECT_EQ(file(joinPath({workspace, rel})), file(shippedFile(rel))) << rel;
    }
    EXPECT_FALSE(pathExists(joinPath({workspace, "payload"})));
}

TEST_F(AppProcess, BoardAndNetworkChooseTheSteps) {
    struct Case {
        const char* name;
        Board board;
        Network network;
        std::string port;
        std::string fqbn;
        bool ethernetStep;
    };
    const Case cases[] = {
        {"esp32 with w5500", Board::Esp32, Network::W5500, "COM3", "esp32:esp32:esp32", true},
        {"esp8266, empty port", Board::Esp8266, Network::WiFi, "", "esp8266:esp8266:nodemcuv2", false},
    };
    const std::string index = boardIndexList();
    for (const Case& c : cases) {
        FlashConfig cfg = configFromJob(job(c.board, c.network, c.port));
        prepareJob(cfg, "[*]\nexit 0\n");
        ASSERT_EQ(runWorker(), 0u) << c.name;
        std::vector<std::vector<std::string>> expected = {
            {"core", "update-index", "--additional-urls", index},
            {"core", "install", pinnedCoreRef(c.board), "--additional-urls", index},
        };
        if (c.ethernetStep) expected.push_back({"lib", "install", pinnedLibraryRef()});
        expected.push_back({"compile", "--fqbn", c.fqbn, "--build-path", buildDir, sketchCopy, "--additional-urls", index});
        expected.push_back(
            {"upload", "-p", c.port, "--fqbn", c.fqbn, "--input-dir", buildDir, sketchCopy, "--additional-urls", index});
        EXPECT_EQ(toolCalls(), expected) << c.name;
        if (c.ethernetStep) {
            EXPECT_NE(file(logPath).find("\r\n--- Installing Ethernet library ---\r\n"), std::string::npos);
        }
    }
}

// A board or network text the program does not know is never built as
// something else: the run fails before any tool step, and says which text.
TEST_F(AppProcess, AnUnknownBoardOrNetworkFailsTheRunWithItsText) {
    struct Case {
        const char* name;
        std::string board, lan;
        bool dropBoardKey;
        std::string error;
    };
    const Case cases[] = {
        {"upper-case ESP32", "ESP32", "disabled", false, "unknown board: 'ESP32'"},
        {"no board key", "", "disabled", true, "unknown board: ''"},
        {"upper-case W5500", "esp8266", "W5500", false, "unknown network: 'W5500'"},
        {"empty network", "esp32", "", false, "unknown network: ''"},
    };
    for (const Case& c : cases) {
        FlashConfig cfg = jobRecord();
        cfg.Board = c.board;
        cfg.LAN = c.lan;
        prepareJob(cfg, "[*]\nexit 0\n");
        if (c.dropBoardKey) {
            std::string text = file(jobPath);
            size_t at = text.find("  \"board\": \"\",\n");
            ASSERT_NE(at, std::string::npos);
            ASSERT_FALSE(writeFile(jobPath, text.erase(at, 15), 0644));
        }
        EXPECT_EQ(runWorker(), 1u) << c.name;
        WorkerStatus st = readStatus(statusPath);
        EXPECT_EQ(st.State, "failed") << c.name;
        EXPECT_EQ(st.Message, c.error) << c.name;
        EXPECT_EQ(file(logPath), std::string(kLogHeader) + "FLASH FAILED: " + c.error + "\r\n") << c.name;
        EXPECT_TRUE(toolCalls().empty()) << c.name;
    }
}

TEST_F(AppProcess, FailuresAfterTheLogIsOpenEndTheRunWithTheirText) {
#ifdef _WIN32
    const std::string kUploadExit300 = "Uploading firmware failed: exit status 300";
#else
    // POSIX keeps only the low eight bits of an exit code.
    const std::string kUploadExit300 = "Uploading firmware failed: exit status 44";
#endif
    struct Case {
        const char* name;
        std::string script;
        PinField field;
        std::string label;
        bool blockTools;
        std::string error;
        size_t toolCalls;
    };
    const Case cases[] = {
        // The message ends with the tool's own error line.
        {"compile fails", "[compile]\nerr Error: compilation failed\nexit 1\n", PinField::Relay, "D5", false,
         "Compiling firmware failed: Error: compilation failed", 3},
        {"pin label unreadable", "[*]\nexit 0\n", PinField::Relay, "abc", false,
         "invalid relay pin: expected integer", 0},
        // Pins the firmware refuses at boot: the unit would never run.
        {"relay on a flash-chip pin", "[*]\nexit 0\n", PinField::Relay, "GPIO6", false,
         "invalid relay pin: GPIO6 is wired to the flash chip", 0},
        {"relay and coin on one pin", "[*]\nexit 0\n", PinField::Coin, "D5", false,
         "invalid coin pin: D5 (GPIO14) is the relay pin too", 0},
        {"relay Disabled", "[*]\nexit 0\n", PinField::Relay, "Disabled", false,
         "invalid relay pin: Disabled, but the unit needs a relay pin", 0},
        {"coin on a GPIO the chip lacks", "[*]\nexit 0\n", PinField::Coin, "GPIO99", false,
         "invalid coin pin: GPIO99 is not a GPIO of the ESP8266", 0},
        {"upload fails with a large code", "[upload]\nexit 300\n", PinField::Relay, "D5", false, kUploadExit300, 4},
        {"tools folder cannot be made", "[*]\nexit 0\n", PinField::Relay, "D5", true, "", 0},
    };
    for (const Case& c : cases) {
        FlashConfig cfg = jobRecord();
        cfg.Pins[static_cast<size_t>(c.field)] = c.label;
        prepareJob(cfg, c.script);
        if (c.blockTools) {
            // A file where the tools folder must go: the tool is missing and
            // cannot be fetched into place.
            ASSERT_FALSE(writeFile(cli, "", 0644));
            std::filesystem::remove_all(fsPath(tools));
            ASSERT_FALSE(writeFile(tools, "not a folder", 0644));
        }
        ASSERT_EQ(runWorker(), 1u) << c.name;
        WorkerStatus st = readStatus(statusPath);
        EXPECT_EQ(st.State, "failed") << c.name;
        EXPECT_EQ(st.ExitCode, 1) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(st.Message, c.error) << c.name;
        }
        EXPECT_FALSE(st.Message.empty()) << c.name;
        std::string log = file(logPath);
        const std::string lastLine = "FLASH FAILED: " + st.Message + "\r\n";
        ASSERT_GE(log.size(), lastLine.size());
        EXPECT_EQ(log.substr(log.size() - lastLine.size()), lastLine) << c.name;
        EXPECT_EQ(toolCalls().size(), c.toolCalls) << c.name;
        if (c.toolCalls == 0 && !c.blockTools) {
            EXPECT_EQ(file(header),
                      file(shippedFile("firmware/Korva_Tallybox_NodeMCU/config_generated.h")));
        }
        if (c.blockTools) {
            std::filesystem::remove(fsPath(tools));
        }
    }
}

TEST_F(AppProcess, JobOrLogProblemsLeaveStatusAndLogUntouched) {
    struct Case {
        const char* name;
        std::string jobText;  // empty: no job file at all
        uint32_t code;
    };
    FlashConfig noLog = jobRecord();
    noLog.LogPath = "";
    const Case cases[] = {
        {"job file missing", "", 2},
        {"port is a number", "{\"port\": 3}", 3},
        {"not JSON", "{\"port\": \"COM", 3},
        {"empty log path", encodeFlashConfig(noLog), 4},
    };
    for (const Case& c : cases) {
        prepareJob(jobRecord(), "[*]\nexit 0\n");
        if (c.jobText.empty()) {
            std::filesystem::remove(fsPath(jobPath));
        } else {
            ASSERT_FALSE(writeFile(jobPath, c.jobText, 0644));
        }
        const std::string statusBefore = file(statusPath);
        EXPECT_EQ(runWorker(), c.code) << c.name;
        EXPECT_EQ(file(statusPath), statusBefore) << c.name;
        EXPECT_EQ(file(logPath), std::string(kLogHeader)) << c.name;
        EXPECT_TRUE(toolCalls().empty()) << c.name;
    }
}

TEST_F(AppProcess, ThirdArgumentIsIgnoredInWorkerMode) {
    prepareJob(jobRecord(), "[*]\nexit 0\n");
    EXPECT_EQ(runWorker({"--something-else"}), 0u);
    EXPECT_EQ(readStatus(statusPath).State, "done");
}

#ifndef _WIN32
// Natively the front end has no window: it prepares its workspace and ends.
// The Windows build opens the window and stays until it is closed; the
// window tests (tests/gui/window) check the same command lines there.
TEST_F(AppProcess, FrontEndStartWritesOnlyTheTwoIcons) {
    const std::vector<std::vector<std::string>> frontEndCommandLines = {
        {},
        {"--flash-worker"},
        {"--FLASH-WORKER", "job.json"},
        {"other", "--flash-worker", "job.json"},
    };
    for (const std::vector<std::string>& args : frontEndCommandLines) {
        std::filesystem::remove_all(fsPath(workspace));
        Result<uint32_t> rc = runProcess(exe, args);
        ASSERT_FALSE(rc.err) << rc.err.text();
        EXPECT_EQ(rc.value, 0u);
        std::vector<std::string> entries;
        listTree(workspace, "", entries);
        EXPECT_EQ(entries, (std::vector<std::string>{"assets", "assets/favicon.ico", "assets/korva.ico"}))
            << (args.empty() ? "no arguments" : args[0]);
        for (const char* icon : {"assets/korva.ico", "assets/favicon.ico"})
            EXPECT_EQ(file(joinPath({workspace, icon})), file(shippedFile(icon))) << icon;
    }
}

namespace {

void listTree(const std::string& dir, const std::string& rel, std::vector<std::string>& out) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(fsPath(dir), ec)) {
        std::u8string n = e.path().filename().u8string();
        names.emplace_back(n.begin(), n.end());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string r = rel.empty() ? n : rel + "/" + n;
        out.push_back(r);
        listTree(joinPath({dir, n}), r, out);
    }
}

}  // namespace
#endif
