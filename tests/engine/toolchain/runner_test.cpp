/*
 * Runs a scripted fake tool through runCmd and checks what the step leaves behind: the log, the
 * status file, the returned error and the first error line. The first tests cover the pure helpers
 * that read progress out of a line, strip escape sequences and word an exit code. The others share
 * a fixture whose run() writes the script, opens the log for appending, picks the step kind from
 * the command and waits for the step with a time limit. The tool's two output streams are read
 * side by side, so the tests rely on the order of lines within one stream and not between the two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "common/path.h"
#include "common/text.h"
#include "engine/toolchain/runner.h"
#include "launcher/job_files.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/temp_dir.h"
#include "support/tool_output.h"

TEST(ExtractWritingPercent, TakesTheDigitsBeforeTheLastPercentSign) {
    struct Case {
        std::string line, message;
    };
    // The last percent sign counts, then blanks before it are skipped, then digits are taken. A
    // fraction is cut off but needs digits on both sides of the point: "12.5%" gives 12, while
    // ".5%" and "12.%" give nothing. A comma is no point, so "12,5%" gives 5, and in "v1.2.5%" the
    // number is 2.5, which gives 2. "50%%" has no digits before its last sign.
    const std::vector<Case> cases = {
        {"flash writing block 3 (37 %)", "Writing 37%"},
        {"Writing at 0x00010000... (37 %)", "Writing 37%"},
        {"WRITING 5%", "Writing 5%"},
        {"writing 5 \t%", "Writing 5%"},
        {"Writing 12.5%", "Writing 12%"},
        {"\rWriting at 0x00017b3e [>                             ]   3.5% 16384/466866 bytes... ", "Writing 3%"},
        {"Writing at 0x000ebba0 [==============================] 100.0% 466866/466866 bytes... ", "Writing 100%"},
        {"Writing 0.0 %", "Writing 0%"},
        {"Writing v1.2.5%", "Writing 2%"},
        {"Writing .5%", ""},
        {"Writing 12.%", ""},
        {"Writing 12,5%", "Writing 5%"},
        {"Writing 007%", "Writing 007%"},
        {"Writing 250%", "Writing 250%"},
        {"Writing 50%%", ""},
        {"Writing 10 %\rWriting 20 %", "Writing 20%"},
        {"Wrote 100 %", ""},
        {"Writing done", ""},
        {"Writing %", ""},
        {"%", ""},
        {"", ""},
        {"100% ReWritInG", "Writing 100%"},
        {"writing 12345678901234567890%", "Writing 12345678901234567890%"},
    };
    // The digits are copied as text, so 007 keeps its zeros, 250 is not limited to 100 and twenty
    // digits cannot overflow. "Writing" may stand anywhere in the line and in any case, even after
    // the figure or inside a longer word.
    for (const Case& c : cases) EXPECT_EQ(extractWritingPercent(c.line), c.message) << c.line;
}

TEST(ExtractWritingPercent, EscapeSequencesDoNotHideTheFigure) {
    struct Case {
        std::string line, message;
    };
    // Sequences are taken out before the search, so what they separated joins again: a 4 and a 2
    // around one read as 42. In "9\x1b[%" the percent sign belongs to the unfinished sequence and
    // goes with it. The last line has a figure but no "writing", as it is the progress of a
    // download.
    const std::vector<Case> cases = {
        {"\x1b[KWriting at 0x00017b3e [>   ]   3.5% 16384/466866 bytes... ", "Writing 3%"},
        {"\x1b[1A\x1b[2K\x1b[1A\x1b[2KWrote 17536 bytes (9105 compressed)", ""},
        {"Writing \x1b[1;32m37\x1b[0m%", "Writing 37%"},
        {"Writing 37\x1b[0m %\x1b[K", "Writing 37%"},
        {"Wri\x1b[1mting\x1b[0m 5%", "Writing 5%"},
        {"Writing 4\x1b(B2%", "Writing 42%"},
        {"Writing 50\x1b[", ""},
        {"Writing 9\x1b[%", ""},
        {"esp32:esptool_py@5.0.0   27.03% \x1b[K", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(extractWritingPercent(c.line), c.message) << c.line;
}

TEST(WithoutEscapes, DropsControlSequencesAndTwoByteEscapes) {
    EXPECT_EQ(withoutEscapes("\x1b[Ka\x1b[1;32mb\x1b[0m\x1b[2Kc"), "abc");
    // The literal is split because a hex escape in C++ takes in all hex digits that follow;
    // "\x1b7b" would be read as a single character.
    EXPECT_EQ(withoutEscapes("a\x1b" "7b\x1b" "8"), "ab");
    EXPECT_EQ(withoutEscapes("a\x1b[12"), "a");
    EXPECT_EQ(withoutEscapes("a\x1b[1\x01" "b"), "a\x01" "b");  // no final byte: the sequence ends there
    EXPECT_EQ(withoutEscapes("a\x1b"), "a");
    EXPECT_EQ(withoutEscapes("caf\xc3\xa9 \r 10%"), "caf\xc3\xa9 \r 10%");
}

TEST(ExitStatusText, DecimalBelow65536AndHexFromThere) {
    EXPECT_EQ(exitStatusText(1), "exit status 1");
    // 65535 is the last value shown in decimal and 65536, which is 0x10000, the first in hex.
    // Windows exception codes such as 0xC0000005 are large and known by their hex form.
    EXPECT_EQ(exitStatusText(65535), "exit status 65535");
    EXPECT_EQ(exitStatusText(65536), "exit status 0x10000");
    EXPECT_EQ(exitStatusText(0xC0000005u), "exit status 0xc0000005");
    EXPECT_EQ(exitStatusText(0xFFFFFFFFu), "exit status 0xffffffff");
}

namespace {

// One tool step in a fresh directory: a job log opened for appending as the
// worker opens it, the status file beside it, the fake tool driven by script.
class RunnerTest : public ::testing::Test {
protected:
    // The two paths below are built from this folder when the fixture is made, so it has to be
    // declared before them.
    TempDir dir;
    std::string logPath = dir.file("gui_flash_output.txt");
    std::string statusPath = dir.file("worker_status.json");

    Error run(const std::string& script, const std::string& label, const std::vector<std::string>& args,
              std::string exe = "", const std::vector<std::string>& failureMarkers = {},
              const StepWatch& watch = {}, const std::vector<std::string>& retryMarkers = {}) {
        if (exe.empty()) exe = fakeCliPath();
        // The old setup has to go before the new one is made. With a plain assignment the new
        // object would set the environment first, and the old one's destructor would then clear
        // it.
        fake_.reset();  // its destructor clears the environment
        fake_ = std::make_unique<FakeCliSetup>(dir.path(), script);
        OutFile logf;
        EXPECT_FALSE(logf.openAppend(logPath, 0644));
        // The runner hands over lines without an ending, and the CR LF is added here. The expected
        // logs therefore end their lines with CR LF whatever the tool printed.
        LogSink log = [&](std::string_view line) { (void)logf.write(std::string(line) + "\r\n"); };
        // The kind follows the command, as in the worker's steps.
        const std::string command = args.empty() ? "" : args[0];
        // A command not named here, or an empty argument list, counts as a compile.
        const ToolStepKind kind = command == "upload" ? ToolStepKind::Upload
                                  : command == "core" ? ToolStepKind::CoreInstall
                                  : command == "lib"  ? ToolStepKind::LibraryInstall
                                                      : ToolStepKind::Compile;
        const ToolStep toolStep{kind, label, args, failureMarkers, retryMarkers};
        // A step that never returns would stall the whole test run; give up
        // loudly instead.
        auto step = std::async(std::launch::async,
                               [&] {
                                   // The caller's watch is copied so that its output can point at
                                   // the fixture's member; tests read the first error line there
                                   // after the run.
                                   StepWatch withOutput = watch;
                                   withOutput.output = &output;
                                   return runCmd(logf, log, statusFileSink(statusPath), toolStep, exe, {}, withOutput);
                               });
        // Returning early would not help, because the destructor of a future from std::async waits
        // for its thread. Abort is the way out that does not wait.
        if (step.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
            std::cerr << "runCmd did not return" << std::endl;
            std::abort();
        }
        // The step uses local variables of this function by reference, so the function may not
        // return before the step has ended.
        return step.get();
    }

    std::string logText() { return readFile(logPath).value; }
    StepOutput output;  // of the last run
    // The step's opening lines in the log: a blank line, the label and the command line. Runs in
    // one test append to the same log, so each step starts with its own header.
    std::string stepHeader(const std::string& label, const std::string& cmdLine) {
        return "\r\n--- " + label + " ---\r\n" + cmdLine + "\r\n";
    }
    // The tool's calls since the last run() began, as each run sets up a new fake.
    std::vector<std::vector<std::string>> calls() { return fake_->calls(); }

private:
    std::unique_ptr<FakeCliSetup> fake_;
};

// The exit code is expected to be 0 and the callers pass "running" even for steps that failed: a
// step reports its progress here, and its failure goes back to the caller as an Error.
void expectStatus(const std::string& path, const std::string& state, const std::string& message) {
    WorkerStatus st = readStatus(path);
    EXPECT_EQ(st.State, state);
    EXPECT_EQ(st.Message, message);
    EXPECT_EQ(st.ExitCode, 0);
}

}  // namespace

TEST_F(RunnerTest, CopiesEveryLineAsCrLfAndEndsWithTheTool) {
    // "out" ends its text with an LF, while "rawout" writes just the bytes given. A CR inside a
    // line stays, the CR of a CR LF is not doubled, and the last text counts as a line although no
    // LF follows.
    const std::string script =
        "[compile]\n"
        "out Hello\n"
        "out\n"
        "out a\\rb\n"
        "out Writing at 0x00010000... (37 %)\n"
        "rawout crlf line\\r\\n\n"
        "rawout \\xff\\xfe\\xc3( not UTF-8\\n\n"
        "rawout last without LF\n";
    Error err = run(script, "Compiling firmware", {"compile", "--fqbn", "esp8266:esp8266:nodemcuv2"});
    EXPECT_FALSE(err) << err.text();
    EXPECT_EQ(logText(), stepHeader("Compiling firmware", fakeCliPath() + " compile --fqbn esp8266:esp8266:nodemcuv2") +
                             "Hello\r\n"
                             "\r\n"
                             "a\rb\r\n"
                             "Writing at 0x00010000... (37 %)\r\n"
                             "crlf line\r\n"
                             // not UTF-8: read in the ANSI code page (1252 on the test systems)
                             "\xc3\xbf\xc3\xbe\xc3\x83( not UTF-8\r\n"
                             "last without LF\r\n");
    // Three more lines follow the one with the figure, and they leave the status as it was.
    expectStatus(statusPath, "running", "Writing 37%");
}

TEST_F(RunnerTest, StandardErrorIsCopiedToo) {
    // Both lines come from the same stream, so their order in the log is fixed. The second has no
    // LF and is still logged as a line.
    Error err = run("[*]\nerr Error: no such board\nrawerr second", "Installing board core", {"core", "install"});
    EXPECT_FALSE(err);
    EXPECT_EQ(logText(), stepHeader("Installing board core", fakeCliPath() + " core install") +
                             "Error: no such board\r\nsecond\r\n");
}

TEST_F(RunnerTest, HandsOnTheFirstErrorLineForTheCallerToQuote) {
    struct Case {
        const char* script;
        const char* firstErrorLine;
    };
    // Standard output does not count, even when it tells of the failure first. Blank lines are
    // skipped and colour sequences are removed from the quoted text. The last case expects an
    // empty text after two that set one: all runs share the member, so a step has to clear it when
    // it starts.
    const Case cases[] = {
        {"[*]\nout Downloading index: package_index.tar.bz2 Download failed\nerr Some indexes could not be updated.\n"
         "err second\nexit 1",
         "Some indexes could not be updated."},
        {"[*]\nerr \nerr   \t\nerr \x1b[1;31mError during install: no such host\x1b[0m", "Error during install: no such host"},
        {"[*]\nout only standard output\nexit 1", ""},
    };
    for (const Case& c : cases) {
        (void)run(c.script, "Preparing Arduino core", {"core", "update-index"});
        EXPECT_EQ(output.firstErrorLine, c.firstErrorLine) << c.script;
    }
}

TEST_F(RunnerTest, StatusStartsWithTheLabelOrWriting0ForUploads) {
    struct Case {
        std::string label, command, message;
    };
    // The step's kind decides, not its label: a label that begins with "Uploading" stays as it is
    // for a compile, and an upload shows "Writing 0%" under whatever label.
    const std::vector<Case> cases = {
        {"Uploading firmware", "upload", "Writing 0%"},
        {"Writing the unit", "upload", "Writing 0%"},
        {"Compiling firmware", "compile", "Compiling firmware"},
        {"Uploading is not this step", "compile", "Uploading is not this step"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(run("[*]\nexit 0", c.label, {c.command}));
        expectStatus(statusPath, "running", c.message);
    }
}

TEST_F(RunnerTest, ProgressLinesRewriteTheStatusWhileTheToolRuns) {
    // The tool's "waitfor" reads the file named here. "Writing 0%" has to be there before the tool
    // has printed anything; 3 comes from standard output and 37 from standard error, so both
    // streams have to feed the status while the tool runs.
    setEnv("FAKE_CLI_WATCH", statusPath);
    // The tool goes on only once the status shows the line it just printed.
    const std::string script =
        "[upload]\n"
        "waitfor \"Writing 0%\"\n"
        "out Writing at 0x00000000... (3 %)\n"
        "waitfor \"Writing 3%\"\n"
        "err writing at 0x00010000... (37 %)\n"
        "waitfor \"Writing 37%\"\n"
        "out Hash of data verified.\n";
    Error err = run(script, "Uploading firmware", {"upload", "-p", "COM3"});
    // The variable belongs to this whole test process, so it is emptied again before other tests
    // run.
    setEnv("FAKE_CLI_WATCH", "");
    EXPECT_FALSE(err) << err.text();
    expectStatus(statusPath, "running", "Writing 37%");
}

TEST_F(RunnerTest, NonZeroExitIsTheStepErrorWithTheCode) {
    struct Case {
        unsigned long long code;
        std::string cause;
    };
    std::vector<Case> cases = {{1, "exit status 1"}, {2, "exit status 2"}};
#ifdef _WIN32
    // Windows has 32-bit exit codes, so both notations can be reached there with a real process.
    cases.push_back({65535, "exit status 65535"});
    cases.push_back({65536, "exit status 0x10000"});
    cases.push_back({0xC0000005ull, "exit status 0xc0000005"});
#else
    cases.push_back({255, "exit status 255"});  // exit codes are 8 bits here
#endif
    for (const Case& c : cases) {
        Error err = run("[compile]\nout compiling\nexit " + std::to_string(c.code) + "\n", "Compiling firmware",
                        {"compile"});
        ASSERT_TRUE(err.failed()) << c.code;
        EXPECT_EQ(err.text(), "Compiling firmware failed: " + c.cause);
        // The text already contains the cause, but the cause is kept as an error of its own as
        // well, so a caller can get it without the label.
        ASSERT_NE(err.cause(), nullptr);
        EXPECT_EQ(err.cause()->text(), c.cause);
    }
    EXPECT_FALSE(run("[compile]\nexit 0\n", "Compiling firmware", {"compile"}));
}

TEST_F(RunnerTest, ScriptSectionsPickTheBehaviourPerCommand) {
    const std::string script =
        "[core update-index]\nout index updated\n"
        "[compile]\nerr broken sketch\nexit 1\n"
        "[*]\nout other\n";
    // The section is picked by the words the command starts with, and "[*]" takes what no other
    // section names, here "lib install".
    EXPECT_FALSE(run(script, "Preparing Arduino core", {"core", "update-index"}));
    EXPECT_TRUE(run(script, "Compiling firmware", {"compile", "x"}).failed());
    EXPECT_FALSE(run(script, "Installing Ethernet library", {"lib", "install", "Ethernet"}));
    // One log for the three runs, as each opens the file for appending; a failed step does not
    // keep the next from adding to it.
    std::string log = logText();
    EXPECT_NE(log.find("index updated\r\n"), std::string::npos);
    EXPECT_NE(log.find("broken sketch\r\n"), std::string::npos);
    EXPECT_NE(log.find("other\r\n"), std::string::npos);
}

TEST_F(RunnerTest, MissingToolIsAStartFailureAfterTheStepHeader) {
    std::string missing = dir.file("tools") + kPathSeparator + "arduino-cli-missing.exe";
    // The script is empty because the tool that would read it does not exist.
    Error err = run("", "Preparing Arduino core", {"core", "update-index"}, missing);
    ASSERT_TRUE(err.failed());
    ASSERT_NE(err.cause(), nullptr);
    EXPECT_EQ(err.text(), "Preparing Arduino core failed: " + err.cause()->text());
    // rfind with position 0 looks at the start of the text alone. What follows the path is the
    // system's own wording and differs between platforms.
    EXPECT_EQ(err.cause()->text().rfind("start " + missing + ": ", 0), 0u) << err.cause()->text();
    // The header and the first status are written before the tool is started, so both are there
    // although no process ever ran.
    EXPECT_EQ(logText(), stepHeader("Preparing Arduino core", missing + " core update-index"));
    expectStatus(statusPath, "running", "Preparing Arduino core");
}

TEST_F(RunnerTest, ArgumentsReachTheToolUnchanged) {
    // The tool itself in a folder with blanks, as a workspace may be.
    std::string toolDir = dir.file("work dir (x86)");
    ASSERT_FALSE(makeDirs(toolDir, 0755));
    std::string tool = joinPath({toolDir, "arduino-cli.exe"});
    Result<std::string> bytes = readFile(fakeCliPath());
    ASSERT_FALSE(bytes.err);
    // The copy is written with mode 0755 because it has to be executable outside Windows.
    ASSERT_FALSE(writeFile(tool, bytes.value, 0755));

    // Windows hands a process one command line instead of a list, so each argument has to be
    // quoted in a way the tool's parser undoes. The delicate ones are the empty argument, a quote
    // inside, and backslashes at the end, where "trailing\" in quotes would swallow the closing
    // quote. The last one adds characters outside ASCII.
    const std::vector<std::string> args = {
        "upload", "-p", "", "--fqbn", "esp8266:esp8266:nodemcuv2",
        "C:\\Users\\Op Erator\\Korva FILES\\firmware\\Korva_Tallybox_NodeMCU",
        "trailing\\", "blank and trailing \\\\", "tab\there", "say \"hi\"", "\"", "a\\\"b", "\\\\server\\share\\",
        "caf\xc3\xa9 \xe2\x82\xac",
    };
    Error err = run("[*]\nexit 0\n", "Uploading firmware", args, tool);
    EXPECT_FALSE(err) << err.text();
    std::vector<std::vector<std::string>> got = calls();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], args);
}

TEST_F(RunnerTest, LinesOfBothStreamsInterleaveOnlyAtLineBoundaries) {
    // 100-byte lines, one write each, stdout and stderr taking turns.
    Error err = run("[*]\nflood both 2000000 100\n", "Compiling firmware", {"compile"});
    EXPECT_FALSE(err) << err.text();
    std::string log = logText();
    std::string header = stepHeader("Compiling firmware", fakeCliPath() + " compile");
    // The loop below starts right after the header, so a wrong header has to end the test here.
    ASSERT_EQ(log.compare(0, header.size(), header), 0);
    // A line is the stream's letter, 98 dots and an LF, together 100 bytes. 2000000 bytes make
    // 20000 lines, which is 10000 for each stream.
    const std::string dots(98, '.');
    size_t out = 0, errLines = 0, bad = 0;
    for (size_t pos = header.size(); pos < log.size();) {
        size_t end = log.find("\r\n", pos);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(pos, end - pos);
        if (line == "o" + dots)
            ++out;
        else if (line == "e" + dots)
            ++errLines;
        else
            ++bad;
        pos = end + 2;
    }
    EXPECT_EQ(out, 10000u);
    EXPECT_EQ(errLines, 10000u);
    // A line cut or mixed with one of the other stream would match neither pattern and be counted
    // here.
    EXPECT_EQ(bad, 0u);
}

TEST_F(RunnerTest, LineOfOneMebibyteEndsCopyingOfItsStreamOnly) {
    // After the long line the tool keeps writing more than a pipe holds on
    // both streams: it must not stall, and its exit code still counts.
    const std::string script =
        "[*]\n"
        "out before\n"
        "err err before\n"
        "fill out 1048576 x\n"
        "rawout \\nafter long line\\n\n"
        "fill out 3000000 y\n"
        "rawout \\n\n"
        "flood err 500000 100\n"
        "err err after\n"
        "exit 3\n";
    // 1048576 bytes without an LF are one more than the longest line the splitter takes, so
    // copying of standard output ends there. The output still has to be read to its end, or the
    // tool would block on a full pipe and not reach "exit 3".
    Error err = run(script, "Compiling firmware", {"compile"});
    ASSERT_TRUE(err.failed());
    EXPECT_EQ(err.text(), "Compiling firmware failed: exit status 3");
    std::string log = logText();
    EXPECT_NE(log.find("\r\nbefore\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nerr before\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nerr after\r\n"), std::string::npos);
    EXPECT_EQ(log.find("xxxx"), std::string::npos);
    EXPECT_EQ(log.find("yyyy"), std::string::npos);
    // This short line comes after the long one on the same stream and is lost with it; standard
    // error is copied to its last line.
    EXPECT_EQ(log.find("after long line"), std::string::npos);
    EXPECT_NE(log.find(std::string("e") + std::string(98, '.') + "\r\n"), std::string::npos);
}

TEST_F(RunnerTest, RealToolOutputIsLoggedLineByLine) {
    // Whole files in one write: pieces and lines arrive together.
    struct Case {
        std::string file, lastStatus;
    };
    const std::vector<Case> cases = {
        {"esp8266-esptool-3.0-upload-ok.stdout", "Writing 100%"},
        {"esp32-esptool-4.9.0-upload-ok.stdout", "Writing 100%"},
        {"esp32-esptool-5.0.0-upload-ok.stdout", "Writing 100%"},
        {"esp32-esptool-5.0.0-upload-ok-TERM-xterm.stdout", "Writing 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The log is emptied for each case, since a run appends and the whole content is compared
        // below.
        ASSERT_FALSE(writeFile(logPath, "", 0644));
        Error err = run("[upload]\nreplay out " + toolOutputPath(c.file) + "\n", "Uploading firmware", {"upload"});
        ASSERT_FALSE(err) << err.text();
        std::string bytes = toolOutput(c.file);
        ASSERT_FALSE(bytes.empty());
        // The expected lines are made from the same file the tool replays, and the captured output
        // is thereby checked in full, redrawn progress included.
        EXPECT_EQ(logText(), stepHeader("Uploading firmware", fakeCliPath() + " upload") + asLogLines(bytes));
        expectStatus(statusPath, "running", c.lastStatus);
    }
}

TEST_F(RunnerTest, FailureMarkersFailAStepThatExitsWithZero) {
    const std::vector<std::string> esptool = {"A fatal esptool.py error occurred", "A fatal error occurred"};
    const std::string failedOut = toolOutputPath("esp8266-core-3.1.2-upload-failed-exit0.stdout");
    const std::string failedErr = toolOutputPath("esp8266-core-3.1.2-upload-failed-exit0.stderr");
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> markers;
        std::string error;  // empty: the step succeeds
    };
    // The first line with a marker becomes the cause, ahead of a later marked line and ahead of
    // the exit code. Markers are compared with regard to case, and a step without markers is
    // judged by its exit code, so the same failed output then passes as a success.
    const std::vector<Case> cases = {
        {"the ESP8266 core's caught error, exit 0",
         "[*]\nreplay out " + failedOut + "\nreplay err " + failedErr + "\nexit 0\n", esptool,
         "Uploading firmware failed: A fatal esptool.py error occurred: [Errno 2] could not open port "
         "/dev/ttyUSB_NOPE: [Errno 2] No such file or directory: '/dev/ttyUSB_NOPE'"},
        {"esptool 4 and 5 wording on standard output",
         "[*]\nout Connecting....\nout A fatal error occurred: Failed to connect to ESP32: No serial data received.\r\n"
         "out A fatal error occurred: second\n",
         esptool, "Uploading firmware failed: A fatal error occurred: Failed to connect to ESP32: No serial data received."},
        // Whatever the exit code, the fatal line is the cause.
        {"and with an exit code", "[*]\nerr A fatal error occurred: x\nexit 2\n", esptool,
         "Uploading firmware failed: A fatal error occurred: x"},
        {"no markers, no check", "[*]\nreplay err " + failedErr + "\n", {}, ""},
        {"other wording", "[*]\nout a fatal error occurred: lower case\nout A fatal warning occurred\n", esptool, ""},
    };
    for (const Case& c : cases) {
        Error err = run(c.script, "Uploading firmware", {"upload"}, "", c.markers);
        if (c.error.empty()) {
            EXPECT_FALSE(err) << c.name << ": " << err.text();
        } else {
            ASSERT_TRUE(err.failed()) << c.name;
            EXPECT_EQ(err.text(), c.error) << c.name;
        }
    }
    // The failing line is in the log as printed.
    EXPECT_NE(logText().find("\r\nA fatal esptool.py error occurred: [Errno 2] could not open port"), std::string::npos);
}

TEST_F(RunnerTest, AFailedStepEndsWithTheLineThatSaysWhy) {
    const std::vector<std::string> esptool = {"A fatal esptool.py error occurred", "A fatal error occurred"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string script;
        std::string error;
    };
    // The cause is looked for in the way that fits the step. A compile takes the compiler's first
    // "error:" line and falls back on the tool's own "Error during build". An install takes the
    // tool's line, which has to start with its capital "Error". An upload takes a marked line
    // first and then "Failed uploading". When none of these is found, the exit status is the
    // cause.
    const std::vector<Case> cases = {
        {"compile: the compiler's first error, not the tool's summary",
         {"compile"},
         "[*]\nout Compiling sketch...\n"
         "err C:/ws/Korva_Tallybox_NodeMCU.ino:12:5: error: 'relayPin' was not declared in this scope\n"
         "err C:/ws/Korva_Tallybox_NodeMCU.ino:14:1: error: expected ';' before '}' token\n"
         "err Compilation error: exit status 1\nexit 1\n",
         "Compiling firmware failed: C:/ws/Korva_Tallybox_NodeMCU.ino:12:5: error: 'relayPin' was not declared in "
         "this scope"},
        {"compile: a missing header is a fatal error",
         {"compile"},
         "[*]\nerr src.ino:3:10: fatal error: Ethernet.h: No such file or directory\nexit 1\n",
         "Compiling firmware failed: src.ino:3:10: fatal error: Ethernet.h: No such file or directory"},
        {"compile: only the tool's own line",
         {"compile"},
         "[*]\nerr Error during build: Platform 'esp32:esp32' not found: platform not installed\nexit 1\n",
         "Compiling firmware failed: Error during build: Platform 'esp32:esp32' not found: platform not installed"},
        {"install: the tool's error line, a warning before it not",
         {"core", "install"},
         "[*]\nout Downloading packages...\nerr warning: low disk space\n"
         "err Error during install: Platform 'esp32:esp32@3.3.0' not found\nexit 1\n",
         "Installing board core failed: Error during install: Platform 'esp32:esp32@3.3.0' not found"},
        {"upload: esptool's fatal line, coloured, before the tool's summary",
         {"upload"},
         "[*]\nerr \x1b[1;31mA fatal error occurred: The chip stopped responding.\x1b[0m  \n"
         "err Failed uploading: uploading error: exit status 2\nexit 1\n",
         "Uploading firmware failed: A fatal error occurred: The chip stopped responding."},
        {"upload: without esptool's line, the tool's",
         {"upload"},
         "[*]\nerr Failed uploading: no upload port provided\nexit 1\n",
         "Uploading firmware failed: Failed uploading: no upload port provided"},
        {"nothing that says why", {"core", "install"},
         "[*]\nout done?\nerr error: lower case, and only a compile's\nerr  Error: not at the start\nexit 7\n",
         "Installing board core failed: exit status 7"},
    };
    for (const Case& c : cases) {
        const std::string label = c.args[0] == "compile"  ? "Compiling firmware"
                                  : c.args[0] == "upload" ? "Uploading firmware"
                                                          : "Installing board core";
        // Just the uploads get markers; compiles and installs have to find their line without
        // them.
        Error err = run(c.script, label, c.args, "", c.args[0] == "upload" ? esptool : std::vector<std::string>{});
        EXPECT_EQ(err.text(), c.error) << c.name;
    }
}

TEST_F(RunnerTest, ACancelRequestEndsTheToolAndWhatItStarted) {
    // The tool starts a process of its own, as it starts the uploader, and
    // both would run for ten minutes.
    const std::string pidFile = dir.file("pids.txt");
    // The "pid" command of the script adds the number of its process to this file. The process
    // that the tool starts inherits the variable and does the same, which makes two lines.
    setEnv("FAKE_CLI_PID", pidFile);
    const std::string script =
        "[upload]\n"
        "out Writing at 0x00000000... (5 %)\n"
        "grandchild\n"
        "pid\n"
        "sleep 600000\n"
        "[grandchild]\n"
        "pid\n"
        "sleep 600000\n";
    // Reads the file anew at each call, as it fills while the tool is running; before the first
    // line is written the list is empty.
    auto pids = [&] {
        std::vector<uint32_t> out;
        for (const std::string& line : splitLines(readFile(pidFile).value))
            if (!line.empty()) out.push_back(static_cast<uint32_t>(std::stoul(line)));
        return out;
    };
    int asked = 0;
    StepWatch watch;
    watch.cancelled = [&] {
        ++asked;
        // The request comes once both processes have reported themselves. A cancel before that
        // could end the tool before its child exists, and the test would then show nothing about
        // the child.
        return pids().size() == 2;
    };
    Error err = run(script, "Uploading firmware", {"upload", "-p", "COM5"}, "", {}, watch);
    setEnv("FAKE_CLI_PID", "");
    EXPECT_TRUE(isCancelled(err)) << err.text();
    // A cancel is an error of its own kind and has no "Uploading firmware failed" in front.
    EXPECT_EQ(err.text(), "Flash cancelled");
    EXPECT_GE(asked, 1);
    const std::vector<uint32_t> started = pids();
    ASSERT_EQ(started.size(), 2u);
    for (uint32_t pid : started)
        EXPECT_TRUE(waitUntil([&] { return !processRunning(pid); }, std::chrono::seconds(30))) << "process " << pid;
    const std::string log = logText();
    EXPECT_NE(log.find("Writing at 0x00000000... (5 %)\r\n"), std::string::npos) << log;
    // The notice is the end of the log, so nothing the tool printed is added after it.
    EXPECT_TRUE(log.ends_with("Cancel requested: ending the tool\r\n")) << log;
}

TEST_F(RunnerTest, EveryLineReachesTheWatchInLogOrder) {
    std::vector<std::string> seen;
    StepWatch watch;
    watch.onLine = [&](std::string_view line) { seen.emplace_back(line); };
    watch.cancelled = [] { return false; };
    Error err = run("[upload]\nout one\nerr two\nrawout three\r\n\nrawerr four", "Uploading firmware", {"upload"},
                    "", {}, watch);
    EXPECT_FALSE(err) << err.text();
    // One and three come from standard output, two and four from standard error. Their order
    // between the streams is open, so the lines are sorted before they are compared.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"four", "one", "three", "two"}));
}
TEST_F(RunnerTest, LinesInTheAnsiCodePageReachTheLogAsUtf8) {
    // gcc and the Python tools print paths and messages in the ANSI code
    // page (1252 on the test systems), the tool itself in UTF-8.
    const std::string script =
        "[compile]\n"
        "out Korva_Tallybox_NodeMCU.ino: Acc\\xe8s refus\\xe9\n"
        "err C:\\\\Users\\\\J\\xc3\\xbcrgen \\xc3\\x96lmann\\\\sketch.ino\n"
        "err A fatal error occurred: Acc\\xe8s refus\\xe9\n"
        "exit 0\n";
    // The script exits with 0, and the marker makes the step fail all the same, so that the
    // converted text can be checked in the error as well as in the log.
    Error err = run(script, "Compiling firmware", {"compile"}, "", {"A fatal error occurred"});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), "Compiling firmware failed: A fatal error occurred: Acc\xc3\xa8s refus\xc3\xa9");
    const std::string log = logText();
    // The byte e8 alone is not valid UTF-8, so this line is converted and becomes c3 a8. The line
    // with the path is valid already and stays as it was: the choice is made line by line, not for
    // the whole output.
    EXPECT_NE(log.find("Korva_Tallybox_NodeMCU.ino: Acc\xc3\xa8s refus\xc3\xa9\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("C:\\Users\\J\xc3\xbcrgen \xc3\x96lmann\\sketch.ino\r\n"), std::string::npos) << log;
    EXPECT_TRUE(isValidUtf8(log));
}

TEST_F(RunnerTest, AStepThatFailedOnAHeldFileRunsOnceMore) {
    const std::vector<std::string> markers = {"Access is denied", "moving extracted archive", "unable to rename"};
    // "once" leaves this file as a mark, and what follows it in the section happens on the first
    // run alone. The file is removed before each case so that the case starts with a failing run
    // again.
    const std::string failOnce = dir.file("failed-once");
    // Four backslashes become two in C++ and one when the fake tool reads its script, as the
    // expected error below shows.
    const std::string moving =
        "err Error during install: Cannot install platform: installing platform esp32:esp32@3.0.7: moving extracted "
        "archive to destination dir: rename C:\\\\Tallybox\\\\data\\\\packages\\\\tmp\\\\package-3521 "
        "C:\\\\Tallybox\\\\data\\\\packages\\\\esp32\\\\hardware\\\\esp32\\\\3.0.7: Access is denied.\n";
    struct Case {
        const char* what;
        std::string script;
        size_t calls;
        std::string error;  // empty: the step succeeded
    };
    // A second run needs both a failed step and one of the words in its output: an unrelated
    // failure or a success that mentions "Access is denied" stays at one call. There is no third
    // run; a file held on both gives the error of the step.
    const Case cases[] = {
        {"held once while moving the archive", "[core]\nonce " + failOnce + "\n" + moving + "exit 1\n", 2, ""},
        {"held once, the tool's own words", "[core]\nonce " + failOnce + "\nerr unable to rename x.tmp\nexit 1\n", 2, ""},
        {"held on both runs", "[core]\n" + moving + "exit 1\n", 2,
         "Installing board core failed: Error during install: Cannot install platform: installing platform "
         "esp32:esp32@3.0.7: moving extracted archive to destination dir: rename "
         "C:\\Tallybox\\data\\packages\\tmp\\package-3521 "
         "C:\\Tallybox\\data\\packages\\esp32\\hardware\\esp32\\3.0.7: Access is denied."},
        {"another failure", "[core]\nerr Error during install: platform not found\nexit 1\n", 1,
         "Installing board core failed: Error during install: platform not found"},
        {"the words, but no failure", "[core]\nout Access is denied for a moment\nexit 0\n", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)removeFile(failOnce);
        (void)removeFile(logPath);
        Error err = run(c.script, "Installing board core", {"core", "install", "esp32:esp32"}, "", {}, {}, markers);
        EXPECT_EQ(err ? err.text() : "", c.error);
        // The number of calls shows that the tool itself was started again, and not just that the
        // log says so.
        EXPECT_EQ(calls().size(), c.calls);
        const bool said = logText().find("Installing board core: a file was held by another program (a virus "
                                         "scanner?); running the step once more\r\n") != std::string::npos;
        // The log is removed at the start of each case, so a notice found here belongs to this
        // case. It has to appear exactly when the tool ran twice.
        EXPECT_EQ(said, c.calls == 2) << logText();
    }
}
