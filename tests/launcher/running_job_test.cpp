// The one-job lock as a window that follows a running job sees it, with the
// real worker process as the window starts it: a second worker leaves the
// running job's status and log as they were but for its one line, and the
// lock is free again once its worker has gone, however it went.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/flash/job_lock.h"
#include "launcher/job_files.h"
#include "launcher/worker_mode.h"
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

class RunningJob : public FlashFilesTest {
protected:
    RunningJob() : FlashFilesTest("Flash Station") {}

    ToolFoldersSetup toolFolders{root.file("arduino")};
    std::string pidFile = root.file("tool.pid");
    Workspace ws = workspaceAt(workspace, "");

    void SetUp() override {
        ASSERT_FALSE(makeDirs(tools, 0755));
        ASSERT_FALSE(copyExecutable(appExePath(), exe));
        ASSERT_FALSE(copyExecutable(fakeCliPath(), cli));
        setEnv("FAKE_CLI_PID", pidFile);
    }
    void TearDown() override { setEnv("FAKE_CLI_PID", ""); }

    void prepare(const std::string& script) {
        writeFrontEndFiles(job());
        fake_ = std::make_unique<FakeCliSetup>(root.path(), script);
        (void)removeFile(pidFile);
    }
    // The tool's process id once it has written it.
    uint32_t toolPid() {
        EXPECT_TRUE(waitUntil([&] { return readFile(pidFile).value.find('\n') != std::string::npos; }, 60s));
        return static_cast<uint32_t>(std::stoul("0" + readFile(pidFile).value));
    }
    std::string logTail(size_t n) {
        std::string log = readFile(logPath).value;
        return log.size() < n ? log : log.substr(log.size() - n);
    }

private:
    std::unique_ptr<FakeCliSetup> fake_;
};

// The tool step that never ends by itself: the fake tool waits a minute.
const char* const kLongUpload = "[upload]\nout Writing at 0x00010000... (37 %)\npid\nsleep 60000\n";

TEST_F(RunningJob, ASecondWorkerLeavesTheRunningJobsFilesAlone) {
    prepare(kLongUpload);
    RunningProcess first;
    startWorker(first, exe, jobPath);
    (void)toolPid();
    // The progress line's status may follow the tool's pid file.
    ASSERT_TRUE(waitUntil([&] { return readStatus(statusPath).Message == "Writing 37%"; }, 20s));
    const std::string statusBefore = readFile(statusPath).value;
    const std::string started = jobLockHolder(ws)->started;

    RunningProcess second;
    startWorker(second, exe, jobPath);
    EXPECT_EQ(finishWorker(second), static_cast<uint32_t>(kWorkerBusy));
    EXPECT_EQ(readFile(statusPath).value, statusBefore);
    const std::string tail = "FLASH REFUSED: A flash is already running on COM7 (started " + started + ")\r\n";
    EXPECT_EQ(logTail(tail.size()), tail);
    EXPECT_EQ(jobLockHolder(ws)->port, "COM7") << "the first one still holds it";
}

TEST_F(RunningJob, AKilledWorkerLeavesTheLockFree) {
    prepare(kLongUpload);
    RunningProcess worker;
    startWorker(worker, exe, jobPath);
    uint32_t tool = toolPid();
    ASSERT_TRUE(jobLockHolder(ws));
    ASSERT_FALSE(worker.terminate());
    (void)worker.wait();
    EXPECT_TRUE(pathExists(ws.lockPath));
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
    (void)killProcess(tool);
}

}  // namespace
