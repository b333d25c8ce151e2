// The window's cancel request and the one-job lock, with the real worker
// process as the window starts it: a job cancelled in the middle of a tool
// step ends as "Flash cancelled" and leaves no tool running; a cancel file
// left from before is not this job's; the lock shows the running job and is
// free again once its worker has gone, however it went.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/flash/job_lock.h"
#include "launcher/job_files.h"
#include "launcher/worker_cancel.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/temp_dir.h"
#include "support/tool_folders.h"
#include "support/worker_run.h"

namespace {

using namespace std::chrono_literals;

// Starts copies of the real application and the fake tool in a folder of their own. Each test
// calls prepare() before startWorker(), then follows the job through its status, log, lock and pid
// files.
class WorkerCancel : public FlashFilesTest {
protected:
    WorkerCancel() : FlashFilesTest("Flash Station") {}

    ToolFoldersSetup toolFolders{root.file("arduino")};
    std::string pidFile = root.file("tool.pid");
    // Supplies the cancel and lock paths the tests use, which must be the ones the worker works
    // with.
    Workspace ws = workspaceAt(workspace, "");

    void SetUp() override {
        ASSERT_FALSE(makeDirs(tools, 0755));
        ASSERT_FALSE(copyExecutable(appExePath(), exe));
        ASSERT_FALSE(copyExecutable(fakeCliPath(), cli));
        // Has to be set before a worker starts: the tool inherits it through the worker and writes
        // its process id to that path.
        setEnv("FAKE_CLI_PID", pidFile);
    }
    // Cleared so that fake tools started by later tests don't write to this folder.
    void TearDown() override { setEnv("FAKE_CLI_PID", ""); }

    void prepare(const std::string& script) {
        writeFrontEndFiles(job());
        fake_ = std::make_unique<FakeCliSetup>(root.path(), script);
        (void)removeFile(pidFile);
    }
    // The tool's process id once it has written it.
    uint32_t toolPid() {
        // Waits for the newline, not just for the file, so a half-written number is never taken
        // for the whole id.
        EXPECT_TRUE(waitUntil([&] { return readFile(pidFile).value.find('\n') != std::string::npos; }, 60s));
        // The leading "0" makes an empty file give 0, where std::stoul would throw. It changes no
        // real id, since the base is 10: "01234" is 1234.
        return static_cast<uint32_t>(std::stoul("0" + readFile(pidFile).value));
    }
    std::string logTail(size_t n) {
        std::string log = readFile(logPath).value;
        // A log shorter than asked for is returned whole, because log.size() - n would wrap
        // around.
        return log.size() < n ? log : log.substr(log.size() - n);
    }

private:
    std::unique_ptr<FakeCliSetup> fake_;
};

// The tool step that never ends by itself: the fake tool waits a minute.
const char* const kLongUpload = "[upload]\nout Writing at 0x00010000... (37 %)\npid\nsleep 60000\n";

TEST_F(WorkerCancel, ACancelInTheMiddleOfAToolStepEndsTheJobAndTheTool) {
    prepare(kLongUpload);
    RunningProcess worker;
    startWorker(worker, exe, jobPath);
    // Waiting for the tool's id puts the cancel in the middle of the step, not before it.
    uint32_t tool = toolPid();
    ASSERT_TRUE(processRunning(tool));
    std::optional<JobLockHolder> holder = jobLockHolder(ws);
    ASSERT_TRUE(holder) << "the running worker holds the lock";
    EXPECT_EQ(holder->port, "COM7");

    // The file is empty: that it exists is the whole request.
    ASSERT_FALSE(writeFile(ws.cancelPath, "", 0644));
    // The fake tool sleeps for 60 seconds, so an end within 20 shows the worker did not wait for
    // it.
    EXPECT_EQ(finishWorker(worker, 20s), 1u);
    WorkerStatus st = readStatus(statusPath);
    EXPECT_EQ(st.State, "failed");
    EXPECT_EQ(st.Message, "Flash cancelled");
    EXPECT_EQ(st.ExitCode, 1);
    // The cancel line must follow the last progress line directly and be the last in the log, so
    // no failure text may come between or after.
    const std::string tail = "(37 %)\r\nFLASH CANCELLED\r\n";
    EXPECT_EQ(logTail(tail.size()), tail);
    // Polled, since the process may take a moment to disappear after it was stopped.
    EXPECT_TRUE(waitUntil([&] { return !processRunning(tool); }, 10s)) << "the tool outlived the cancelled job";
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
}

TEST_F(WorkerCancel, ACancelRequestLeftFromBeforeIsNotThisJobs) {
    prepare("[*]\nexit 0\n");
    // Written before the worker starts, which is what makes it an old request.
    ASSERT_FALSE(writeFile(ws.cancelPath, "", 0644));
    RunningProcess worker;
    startWorker(worker, exe, jobPath);
    EXPECT_EQ(finishWorker(worker), 0u);
    EXPECT_EQ(readStatus(statusPath).State, "done");
    // The old request has to be removed, not just passed over, or it would still be there for a
    // later reader.
    EXPECT_FALSE(pathExists(ws.cancelPath));
}

TEST_F(WorkerCancel, ASecondWorkerLeavesTheRunningJobsFilesAlone) {
    prepare(kLongUpload);
    RunningProcess first;
    startWorker(first, exe, jobPath);
    (void)toolPid();
    // The progress line's status may follow the tool's pid file.
    ASSERT_TRUE(waitUntil([&] { return readStatus(statusPath).Message == "Writing 37%"; }, 20s));
    // Taken only after the status has settled; a late write by the first worker would otherwise
    // look like the second one's.
    const std::string statusBefore = readFile(statusPath).value;
    // Read while the first worker holds the lock, since the refusal quotes this same start time.
    const std::string started = jobLockHolder(ws)->started;

    RunningProcess second;
    startWorker(second, exe, jobPath);
    EXPECT_EQ(finishWorker(second), 1u);
    // Byte for byte the same: the refused worker reports through its exit code and the log, never
    // through the running job's status.
    EXPECT_EQ(readFile(statusPath).value, statusBefore);
    const std::string tail = "FLASH FAILED: A flash is already running on COM7 (started " + started + ")\r\n";
    EXPECT_EQ(logTail(tail.size()), tail);
    EXPECT_EQ(jobLockHolder(ws)->port, "COM7") << "the first one still holds it";
}

TEST_F(WorkerCancel, AKilledWorkerLeavesTheLockFree) {
    prepare(kLongUpload);
    RunningProcess worker;
    startWorker(worker, exe, jobPath);
    // Kept for the end of the test: a killed worker can't stop its tool, so the test has to.
    uint32_t tool = toolPid();
    ASSERT_TRUE(jobLockHolder(ws));
    ASSERT_FALSE(worker.terminate());
    (void)worker.wait();
    // The file stays behind although the lock is free, so its mere existence must not be read as a
    // running job.
    EXPECT_TRUE(pathExists(ws.lockPath));
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
    (void)killProcess(tool);
}

}  // namespace

// Once closed, the gate drops both later passes and later closes: "b" and "D" never arrive, which
// leaves "aC". The result of close tells the caller whether its own last writes were the ones that
// ran.
TEST(CancelGate, WritesPassUntilTheFirstCloseWhichAloneRunsItsLastWrites) {
    CancelGate gate;
    std::string written;
    gate.pass([&] { written += "a"; });
    EXPECT_TRUE(gate.close([&] { written += "C"; }));
    gate.pass([&] { written += "b"; });
    EXPECT_FALSE(gate.close([&] { written += "D"; }));
    EXPECT_EQ(written, "aC");
}

TEST(CancelWatch, CallsOnceWhenTheFileAppearsAndNotAfterItIsGone) {
    TempDir tmp;
    const std::string path = tmp.file("worker_cancel.txt");
    // Atomic because the watch counts from another thread, and declared before the watch so that
    // it outlives it.
    std::atomic<int> calls{0};
    {
        CancelWatch watch(path, [&] { ++calls; }, 10);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(calls, 0);
        ASSERT_FALSE(writeFile(path, "", 0644));
        EXPECT_TRUE(waitUntil([&] { return calls > 0; }, 5s));
        // The file is still there during this wait, so a watch that called on every look would
        // count past 1.
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(calls, 1);

    // A plain int is enough, as it is read only after the watch has been destroyed. Ending a watch
    // whose file never appeared must not trigger the call.
    int late = 0;
    { CancelWatch watch(tmp.file("never"), [&] { ++late; }, 10); }
    EXPECT_EQ(late, 0);
}
