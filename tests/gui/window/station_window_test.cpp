// Cancel and resume through the window: Cancel in the middle of an upload
// ends the job as "Flash cancelled" with no tool left running; a window
// opened while a job of its workspace runs follows it to its end; Open
// record shows the record's folder in Explorer.
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"

#include <tlhelp32.h>

#include "launcher/job_files.h"
#include "platform/fs.h"
#include "platform/win_text.h"
#include "support/app_process.h"

namespace {

// The top-level windows of every process but pid, with their titles.
std::vector<HWND> windowsTitled(const std::string& title, DWORD notPid) {
    // EnumWindows takes a plain callback that can capture nothing, so the search's inputs and its
    // result travel together through the LPARAM.
    struct Search {
        std::wstring title;
        DWORD notPid;
        std::vector<HWND> found;
    } search{widen(title), notPid, {}};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t buf[512] = {};
            GetWindowTextW(w, buf, 512);
            // The title must match exactly, and hidden windows are left out.
            if (owner != s->notPid && IsWindowVisible(w) && s->title == buf) s->found.push_back(w);
            // TRUE keeps the enumeration going, so more than one match can be collected.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Serves only the failure message of the Explorer test: each visible window as "class: title", to
// show what did open.
std::vector<std::string> allTitles() {
    std::vector<std::string> out;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            wchar_t buf[512] = {}, cls[128] = {};
            GetWindowTextW(w, buf, 512);
            GetClassNameW(w, cls, 128);
            if (IsWindowVisible(w)) reinterpret_cast<std::vector<std::string>*>(lp)->push_back(narrow(cls) + ": " + narrow(buf));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

// The part after the last slash of either kind. Without one, npos + 1 wraps to 0 and the whole
// text comes back.
std::string lastName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

}  // namespace

class StationWindow : public AppWindow {
protected:
    // root belongs to the base class, so it already exists when this initializer runs.
    std::string pidFile = root.file("tool.pid");
    void SetUp() override {
        AppWindow::SetUp();
        // Set before a test calls open(), because a process takes its environment from its parent
        // at the start.
        setEnv("FAKE_CLI_PID", pidFile);
    }
    void TearDown() override {
        setEnv("FAKE_CLI_PID", "");
        AppWindow::TearDown();
    }
    // Exit while the job runs, and Yes to the question: the window goes,
    // the worker stays.
    void closeDuringTheJob() {
        // The click must not be waited for: it raises a question box, and this same thread has to
        // go on and answer it.
        pressLater(control(kExitButton));
        // #32770 is the system's window class for dialogs, message boxes included.
        HWND box = app->waitForWindow(L"#32770");
        ASSERT_NE(box, nullptr);
        press(GetDlgItem(box, IDYES));
        // A failed ASSERT leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(app->waitForExit(), std::optional<DWORD>(0));
    }
    uint32_t toolPid() {
        // The newline marks the number as complete; without waiting for it, "12" could be read out
        // of "1234".
        EXPECT_TRUE(waitUntil([&] { return readFile(pidFile).value.find('\n') != std::string::npos; }, 60000));
        // The leading 0 lets an empty file give 0 where stoul would throw. "01234" followed by a
        // newline gives 1234, as stoul stops at the first non-digit.
        return static_cast<uint32_t>(std::stoul("0" + readFile(pidFile).value));
    }
};

TEST_F(StationWindow, CancelInTheMiddleOfAnUploadEndsTheJobAndItsTool) {
    // The tool prints 37 %, records its process id and then sleeps, which holds the upload in the
    // middle while the test presses Cancel.
    provideTool("[upload]\nout Writing at 0x00010000... (37 %)\npid\nsleep 60000\n");
    open();
    EXPECT_FALSE(IsWindowEnabled(control(kCancelButton))) << "nothing to cancel yet";
    press(control(kFlashButton));
    ASSERT_TRUE(waitUntil([&] { return text(kLogBox) == "Writing 37%"; }, 60000)) << text(kLogBox);
    const uint32_t tool = toolPid();
    // Proves the id belongs to a live process; otherwise the later check that it is gone would
    // pass for nothing.
    ASSERT_TRUE(processRunning(tool));
    EXPECT_TRUE(IsWindowEnabled(control(kCancelButton)));

    press(control(kCancelButton));
    EXPECT_FALSE(IsWindowEnabled(control(kCancelButton))) << "asked once";
    ASSERT_TRUE(statusBecomes("Flash cancelled", 20000)) << text(kStatusLine);
    EXPECT_EQ(text(kLogBox), "Flash cancelled");
    EXPECT_EQ(text(kVerdict), "CANCELLED");
    EXPECT_EQ(text(kVerdictUnit), "COM3");
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
    EXPECT_FALSE(IsWindowEnabled(control(kCancelButton)));
    // The two waits since Cancel come to at most 30 seconds, half the tool's sleep, so a tool left
    // to run out its time should not pass as stopped.
    EXPECT_TRUE(waitUntil([&] { return !processRunning(tool); }, 10000)) << "the tool outlived the job";
    WorkerStatus st = readStatus(workspaceFile(kStatusFileName));
    // The status file records a cancelled job as "failed"; the message is what tells it from other
    // failures.
    EXPECT_EQ(st.State, "failed");
    EXPECT_EQ(st.Message, "Flash cancelled");
    EXPECT_TRUE(readFile(workspaceFile(kLogFileName)).value.ends_with("FLASH CANCELLED\r\n"));
    EXPECT_TRUE(screenshot(mainWindow, buildTreePath("screenshots/window-cancelled.png")));

    // The next job runs as usual: the request was this job's only.
    provideTool("[*]\nexit 0\n");
    press(control(kFlashButton));
    EXPECT_TRUE(statusBecomes("Flash complete", 60000)) << text(kStatusLine);
}

TEST_F(StationWindow, AWindowOpenedWhileAJobRunsFollowsItToItsEnd) {
    // Each waitfor holds the tool until the test releases that name, so the windows can be
    // compared while the job stands still in a known step.
    provideTool("[compile]\nout Compiling...\nwaitfor compile\n[upload]\nwaitfor upload\n");
    open();
    typeInto(control(kPortBox), "COM5");
    press(control(kFlashButton));
    ASSERT_TRUE(waitUntil([&] { return text(kLogBox) == "Compiling firmware"; }, 60000)) << text(kLogBox);

    // A second window beside the first, and one opened after the first was
    // closed: each follows the job.
    RunningApp second(exe, {});
    HWND secondWindow = second.waitForWindow(kMainClass);
    ASSERT_NE(secondWindow, nullptr);
    std::vector<HWND> secondControls = childWindows(secondWindow);
    // Checked first because secondText indexes this list by FormControl.
    ASSERT_EQ(secondControls.size(), size_t(kFormControlCount));
    auto secondText = [&](FormControl c) { return textOf(secondControls[c]); };
    EXPECT_TRUE(waitUntil([&] { return secondText(kLogBox) == "Compiling firmware"; })) << secondText(kLogBox);
    // rfind with position 0 tests only the start of the text; the start time that follows differs
    // from run to run.
    EXPECT_EQ(secondText(kStatusLine).rfind("Flashing COM5 (started ", 0), 0u) << secondText(kStatusLine);
    EXPECT_FALSE(IsWindowEnabled(secondControls[kFlashButton]));
    EXPECT_TRUE(IsWindowEnabled(secondControls[kCancelButton]));

    ASSERT_NO_FATAL_FAILURE(closeDuringTheJob());

    // Starts another front end in place of the closed one. The second window stays open
    // throughout.
    open();
    EXPECT_TRUE(waitUntil([&] { return text(kLogBox) == "Compiling firmware"; })) << text(kLogBox);
    EXPECT_EQ(text(kStatusLine).rfind("Flashing COM5 (started ", 0), 0u) << text(kStatusLine);
    EXPECT_EQ(text(kPortBox), "COM5");
    release("compile");
    // The upload section prints no progress, so the box stays at 0% until its release.
    EXPECT_TRUE(waitUntil([&] { return text(kLogBox) == "Writing 0%"; }, 20000))
        << text(kLogBox) << " / " << text(kStatusLine);
    release("upload");
    EXPECT_TRUE(statusBecomes("Flash complete", 60000)) << text(kStatusLine);
    EXPECT_TRUE(waitUntil([&] { return secondText(kStatusLine) == "Flash complete"; })) << secondText(kStatusLine);
    EXPECT_EQ(text(kVerdict), "PASSED");
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
    EXPECT_FALSE(IsWindowEnabled(control(kCancelButton)));
    // The job is over, so this close needs no answer to a question, unlike closeDuringTheJob.
    PostMessageW(secondWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(second.waitForExit(), std::optional<DWORD>(0));
}

TEST_F(StationWindow, AFollowedWorkerThatDiesEndsTheJobInTheWindow) {
    // "never" is not released, so the job cannot end by itself before the worker is killed.
    provideTool("[compile]\npid\nwaitfor never\n");
    open();
    press(control(kFlashButton));
    (void)toolPid();
    // The window goes; the worker it started is then killed, as Task
    // Manager would.
    ASSERT_NO_FATAL_FAILURE(closeDuringTheJob());
    open();
    ASSERT_TRUE(waitUntil([&] { return text(kLogBox) == "Compiling firmware"; })) << text(kLogBox);

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    DWORD worker = 0;
    // The worker runs from the same executable as the window, so the file name finds both and the
    // window's own id is ruled out. The first window's process has already exited, which leaves
    // the worker.
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (narrow(entry.szExeFile) == lastName(exe) && entry.th32ProcessID != app->id()) worker = entry.th32ProcessID;
    CloseHandle(snapshot);
    ASSERT_NE(worker, 0u) << "no worker process";
    // killProcess returns an error, so false means it succeeded.
    ASSERT_FALSE(killProcess(worker));

    // A killed worker cannot write a final status; the window has to find out that it is gone.
    EXPECT_TRUE(statusBecomes("Flash failed", 20000)) << text(kStatusLine);
    EXPECT_EQ(text(kLogBox), "Flash worker stopped unexpectedly.");
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
}

TEST_F(StationWindow, OpenRecordShowsTheRecordsFolderInExplorer) {
    if (!underWine()) GTEST_SKIP() << "reads the title of Wine's Explorer window";
    open();
    const std::string folder = lastName(workspace);
    // The order matters: the record written in the second pass stays in the workspace.
    for (bool recordThere : {false, true}) {
        SCOPED_TRACE(recordThere ? "with a record" : "before the first unit");
        if (recordThere) ASSERT_FALSE(writeFile(workspaceFile("flash_record.csv"), "a record\r\n", 0644));
        press(control(kRecordButton));
        std::vector<HWND> explorer;
        // The predicate also stores the windows it finds, since the loop below has to close them.
        EXPECT_TRUE(waitUntil([&] { return !(explorer = windowsTitled(folder, app->id())).empty(); }, 20000))
            << "no Explorer window titled " << folder << "; there are: " << ::testing::PrintToString(allTitles());
        // Closed, and its process gone: Wine's Explorer hands a start that
        // comes while it is still ending to itself, and drops it.
        for (HWND w : explorer) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            PostMessageW(w, WM_CLOSE, 0, 0);
            EXPECT_TRUE(waitUntil([&] { return !processRunning(pid); }, 20000));
        }
    }
    // The log box still holds its opening text, so neither press reported anything there.
    EXPECT_EQ(text(kLogBox), "Ready. Click Detect, choose COM, then Flash.") << "no error";
}
