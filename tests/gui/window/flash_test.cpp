// Flash through the window with the fake command-line tool: the status line
// and the log box follow the worker to the end, the window answers all the
// while, and every way a job can end shows as it should.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "common/fs_path.h"
#include "common/path.h"
#include "engine/toolchain/settings.h"
#include "engine/toolchain/toolset.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/default_job.h"
#include "support/saved_env.h"
#include "support/tool_output.h"
#include "support/unit_check_expect.h"

namespace {

// What the window showed during a job, each text once per change.
struct JobView {
    std::vector<std::string> statusLine;
    std::vector<std::string> logBox;
    int unanswered = 0;                   // probes the window did not answer in time
    bool flashEnabledWhileRunning = false;
};

void note(std::vector<std::string>& seen, const std::string& text) {
    if (seen.empty() || seen.back() != text) seen.push_back(text);
}

// True when every element of part occurs in whole, in the same order.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    auto at = whole.begin();
    for (const std::string& p : part) {
        at = std::find(at, whole.end(), p);
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

const char* const kStartingLog = "Starting flash worker...\r\nPlease wait. GUI should stay responsive.\r\n";

}  // namespace

class FlashWindow : public AppWindow {
protected:
    // Presses Flash and watches the window until the job has ended. When the
    // log box shows one of the keys of gates, the fake tool waiting for its
    // word is let go: each gated step stays on screen until the monitor has
    // shown it.
    JobView flash(const std::map<std::string, std::string>& gates = {}, int timeoutMs = 60000) {
        JobView view;
        press(control(kFlashButton));
        std::map<std::string, std::string> pending = gates;
        waitUntil(
            [&] {
                // Whether a button is enabled is read from outside at once,
                // even in the middle of the window's handling of a message;
                // texts only between two messages. Hence this order: Flash
                // enabled, then a text that is not final, means Flash was
                // enabled before the job ended.
                bool flashEnabled = IsWindowEnabled(control(kFlashButton));
                std::string status = text(kStatusLine);
                std::string log = text(kLogBox);
                note(view.statusLine, status);
                note(view.logBox, log);
                if (!answers(mainWindow)) ++view.unanswered;
                bool ended = status == "Flash complete" || status == "Flash failed" || status == "Start failed";
                if (!ended && flashEnabled) view.flashEnabledWhileRunning = true;
                if (auto gate = pending.find(log); gate != pending.end()) {
                    release(gate->second);
                    pending.erase(gate);
                }
                return ended;
            },
            timeoutMs);
        return view;
    }
};

TEST_F(FlashWindow, AWholeFlashFollowsTheWorkerToFlashComplete) {
    provideTool(
        "[core update-index]\nwaitfor index\n"
        "[core install]\nwaitfor core\n"
        "[lib install]\nout Ethernet@2.0.2 installed\n"
        "[compile]\nout Sketch uses 912345 bytes (69%) of program storage space.\nwaitfor compile\n"
        "[upload]\nout Writing at 0x00010000... (37 %)\nwaitfor upload\nout Writing at 0x00100000... (100 %)\n");
    open();
    choose(control(kBoardBox), 1);
    choose(control(kNetworkBox), 1);
    ASSERT_TRUE(statusBecomes("Network selected"));
    typeInto(control(kPortBox), "  com7 ");

    JobView view = flash({{"Preparing Arduino core", "index"},
                          {"Installing board core", "core"},
                          {"Compiling firmware", "compile"},
                          {"Writing 37%", "upload"}});

    EXPECT_EQ(view.statusLine, (std::vector<std::string>{"Starting worker...", "Flashing...", "Flash complete"}));
    ASSERT_FALSE(view.logBox.empty());
    EXPECT_EQ(view.logBox.front(), kStartingLog);
    std::vector<std::string> followed(view.logBox.begin() + 1, view.logBox.end());
    const std::vector<std::string> workerMessages = {
        "Starting flash worker", "Preparing flash",   "Preparing Arduino core", "Installing board core",
        "Installing Ethernet library", "Compiling firmware", "Writing 0%", "Writing 37%", doneWithoutUnit("com7")};
    EXPECT_TRUE(isSubsequence(followed, workerMessages)) << ::testing::PrintToString(followed);
    for (const char* gated : {"Preparing Arduino core", "Installing board core", "Compiling firmware", "Writing 37%"})
        EXPECT_TRUE(contains(followed, gated)) << gated;
    // No board is on COM7: the unit check says so.
    EXPECT_EQ(text(kLogBox), doneWithoutUnit("com7"));
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
    EXPECT_FALSE(view.flashEnabledWhileRunning);
    EXPECT_EQ(view.unanswered, 0);

    // The job file holds the form as it was when Flash was pressed.
    Result<std::string> jobText = readFile(workspaceFile(kJobFileName));
    ASSERT_FALSE(jobText.err) << jobText.err.text();
    FlashConfig expected = configFromJob(defaultJob(Board::Esp32, Network::W5500, "com7"));
    EXPECT_EQ(expected.Pins[static_cast<size_t>(PinField::InsertLed)], "GPIO25");  // moved off the W5500's CS and SCK
    EXPECT_EQ(expected.Pins[static_cast<size_t>(PinField::PowerLed)], "GPIO26");
    expected.WorkDir = workspace;
    expected.LogPath = workspaceFile(kLogFileName);
    expected.StatusPath = workspaceFile(kStatusFileName);
    EXPECT_EQ(jobText.value, encodeFlashConfig(expected));

    std::vector<std::vector<std::string>> calls = toolCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2], (std::vector<std::string>{"lib", "install", pinnedLibraryRef()}));
    // "Flash Station" holds a blank, which the compilers cannot take: the
    // sketch is compiled from a copy below the tool's own folder, and built
    // there, where the upload takes the image from.
    const std::string toolRoot = joinPath({localAppDataDir(), "Tallybox"});
    EXPECT_EQ(calls[4], (std::vector<std::string>{"upload", "-p", "com7", "--fqbn", "esp32:esp32:esp32", "--input-dir",
                                                  joinPath({toolRoot, "build"}),
                                                  joinPath({toolRoot, "sketch", "Korva_Tallybox_NodeMCU"}),
                                                  "--additional-urls", boardIndexList()}));

    if (underWine()) {
        EXPECT_TRUE(screenshot(mainWindow, buildTreePath("screenshots/window-flash-complete.png")));
    }
}

TEST_F(FlashWindow, AFailingToolEndsInFlashFailedWithItsError) {
    provideTool("[compile]\nerr Error: compilation failed\nexit 1\n");
    open();
    // Field texts are read trimmed and cut at 511 UTF-16 units.
    typeInto(control(kRelayField), " D7 ");
    typeInto(control(kPortBox), "COM" + std::string(597, '9'));
    JobView view = flash();
    EXPECT_EQ(view.statusLine.back(), "Flash failed");
    EXPECT_EQ(text(kLogBox), "Compiling firmware failed: Error: compilation failed");
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
    EXPECT_EQ(readStatus(workspaceFile(kStatusFileName)).State, "failed");

    Result<FlashConfig> job = decodeFlashConfig(readFile(workspaceFile(kJobFileName)).value);
    ASSERT_FALSE(job.err) << job.err.text();
    EXPECT_EQ(job.value.Pins[static_cast<size_t>(PinField::Relay)], "D7");
    EXPECT_EQ(job.value.Port, "COM" + std::string(508, '9'));
}

TEST_F(FlashWindow, EsptoolFiveProgressShowsRisingFiguresUpToFlashComplete) {
    // esptool 5's real output, paced so that the monitor's ticks fall into
    // the large image's write.
    provideTool("[upload]\nreplay out pause 100 " + toolOutputPath("esp32-esptool-5.0.0-upload-ok.stdout") + "\n");
    open();
    choose(control(kBoardBox), 1);
    typeInto(control(kPortBox), "COM4");
    JobView view = flash();
    EXPECT_EQ(view.statusLine.back(), "Flash complete");
    EXPECT_EQ(text(kLogBox), doneWithoutUnit("COM4"));

    // The figures between the first and the last of the large image, as the
    // log box showed them: whole percentages, rising.
    std::vector<int> figures;
    for (const std::string& shown : view.logBox) {
        int n = -1;
        char rest = 0;
        if (std::sscanf(shown.c_str(), "Writing %d%c", &n, &rest) == 2 && rest == '%' &&
            shown == "Writing " + std::to_string(n) + "%" && n > 0 && n < 100)
            figures.push_back(n);
    }
    EXPECT_GE(figures.size(), 2u) << ::testing::PrintToString(view.logBox);
    EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end()) &&
                std::adjacent_find(figures.begin(), figures.end()) == figures.end())
        << ::testing::PrintToString(view.logBox);
    for (const std::string& shown : view.logBox)
        if (shown.rfind("Writing ", 0) == 0) EXPECT_EQ(shown.find('.'), std::string::npos) << shown;
}

TEST_F(FlashWindow, AnUploadThatExitsWithZeroAfterAFatalErrorEndsInFlashFailed) {
    provideTool("[upload]\nreplay out " + toolOutputPath("esp8266-core-3.1.2-upload-failed-exit0.stdout") +
                "\nreplay err " + toolOutputPath("esp8266-core-3.1.2-upload-failed-exit0.stderr") + "\nexit 0\n");
    open();
    typeInto(control(kPortBox), "COM4");
    JobView view = flash();
    EXPECT_EQ(view.statusLine.back(), "Flash failed");
    // The tool's line, then the hint on a line of its own.
    EXPECT_EQ(text(kLogBox),
              "Uploading firmware failed: A fatal esptool.py error occurred: [Errno 2] could not open port "
              "/dev/ttyUSB_NOPE: [Errno 2] No such file or directory: '/dev/ttyUSB_NOPE'\r\n"
              "COM4 is not there \xe2\x80\x94 plugged in? Detect lists the ports");
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
    std::string log = readFile(workspaceFile(kLogFileName)).value;
    EXPECT_EQ(log.find("FLASH COMPLETE"), std::string::npos) << log;
}

TEST_F(FlashWindow, AWorkerThatEndsWithoutAFinalStatusEndsInFlashFailedWithItsExitCode) {
    provideTool("[*]\nexit 0\n");
    // A folder where the job log goes: the worker cannot open the log and
    // ends with exit code 4, before it could write any status.
    ASSERT_FALSE(makeDirs(workspaceFile(kLogFileName), 0755));
    open();
    JobView view = flash();
    EXPECT_EQ(view.statusLine, (std::vector<std::string>{"Starting worker...", "Flashing...", "Flash failed"}));
    EXPECT_EQ(text(kLogBox), "Flash worker stopped unexpectedly (exit code 4).");
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
    EXPECT_EQ(readStatus(workspaceFile(kStatusFileName)).State, "starting");
    EXPECT_TRUE(toolCalls().empty());

    // The next job starts as usual.
    std::filesystem::remove(fsPath(workspaceFile(kLogFileName)));
    view = flash();
    EXPECT_EQ(view.statusLine.back(), "Flash complete");
}

TEST_F(FlashWindow, ABlankPortIsRefusedWithAMessageBoxAndNothingWritten) {
    open();
    for (const char* port : {"", "   "}) {
        SCOPED_TRACE(std::string("port '") + port + "'");
        typeInto(control(kPortBox), port);
        // The box is modal inside the window's handling of the press: press
        // without waiting, then find the box.
        pressLater(control(kFlashButton));
        HWND box = app->waitForWindow(L"#32770");
        ASSERT_NE(box, nullptr) << "no message box";
        EXPECT_EQ(textOf(box), "Missing COM Port");
        EXPECT_EQ(textOf(GetDlgItem(box, 0xFFFF)), "Please select or type COM port, example COM3.");
        EXPECT_EQ(GetWindow(box, GW_OWNER), mainWindow);
        press(GetDlgItem(box, IDOK));
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(box); }));

        EXPECT_EQ(listTree(workspace), (std::vector<std::string>{"assets", "assets/favicon.ico", "assets/korva.ico"}));
        EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
        EXPECT_EQ(text(kStatusLine), "Ready");
        EXPECT_EQ(text(kLogBox), "Ready. Click Detect, choose COM, then Flash.");
    }
}

TEST_F(FlashWindow, AWorkspaceThatCannotBeMadeShowsStartFailed) {
    // A file stands where the workspace folder goes beside the program, and
    // another where it goes instead, in the local application data.
    SavedEnv savedLocal{"LOCALAPPDATA"};
    const std::string localAppData = root.file("AppData");
    setEnv("LOCALAPPDATA", localAppData);
    const std::string fallback = joinPath({localAppData, "Tallybox", kWorkspaceFolderName});
    ASSERT_FALSE(writeFile(workspace, "not a folder", 0644));
    ASSERT_FALSE(makeDirs(parentPath(fallback), 0755));
    ASSERT_FALSE(writeFile(fallback, "not a folder either", 0644));
    open();
    // The window says where the workspace went, and why.
    const std::string moved = "Ready. Click Detect, choose COM, then Flash.\r\nWorkspace: " + fallback +
                              " (the program's folder " + appDir + " cannot be written (open " + workspace;
    EXPECT_EQ(text(kLogBox).rfind(moved, 0), 0u) << text(kLogBox);
    JobView view = flash();
    // The start task fails at once, often before the driver reads the status
    // line for the first time.
    EXPECT_TRUE(isSubsequence(view.statusLine, {"Starting worker...", "Start failed"}))
        << ::testing::PrintToString(view.statusLine);
    EXPECT_EQ(view.statusLine.back(), "Start failed");
    EXPECT_EQ(text(kLogBox), "Cannot start flash worker:\r\nmkdir " + fallback + ": not a directory");
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
}

TEST_F(FlashWindow, ExitWhileAJobRunsAsksFirstAndLeavesTheWorkerToFinish) {
    provideTool("[core update-index]\nwaitfor index\n");
    open();
    press(control(kFlashButton));
    ASSERT_TRUE(waitUntil([&] { return text(kLogBox) == "Preparing Arduino core"; }));
    // Exit, and the close box: each asks; No keeps the window.
    for (int i = 0; i < 2; ++i) {
        if (i == 0)
            pressLater(control(kExitButton));
        else
            PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        HWND box = app->waitForWindow(L"#32770");
        ASSERT_NE(box, nullptr) << "no question";
        EXPECT_EQ(textOf(box), "Flash running");
        EXPECT_EQ(textOf(GetDlgItem(box, 0xFFFF)),
                  "A flash is running on COM3. Close the window anyway?\r\n\r\n"
                  "The flash goes on by itself; open the program again to see how it ends.");
        EXPECT_EQ(GetWindow(box, GW_OWNER), mainWindow);
        press(GetDlgItem(box, i == 0 ? IDNO : IDYES));
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(box); }));
        if (i == 0) {
            EXPECT_EQ(app->waitForExit(500), std::nullopt) << "No closed the window";
            EXPECT_TRUE(IsWindowVisible(mainWindow));
        }
    }
    EXPECT_EQ(app->waitForExit(), std::optional<DWORD>(0));

    release("index");
    EXPECT_TRUE(waitUntil([&] { return readStatus(workspaceFile(kStatusFileName)).State == "done"; }));
    std::string log = readFile(workspaceFile(kLogFileName)).value;
    EXPECT_TRUE(log.ends_with("FLASH COMPLETE\r\n")) << log;
}
