// One job at a time, with the real worker process: two workers started
// together on one workspace (one runs, the other refuses and touches
// nothing of the running job's), a job cancelled during its upload through
// the cancel request, and a worker ended from outside in the middle of its
// upload (the tool and the uploader it started end with it, on Windows by
// the Job object they run in; the lock is free again).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/flash/job_lock.h"
#include "launcher/job_files.h"
#include "launcher/worker_mode.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/app_process.h"
#include "support/csv.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/tool_folders.h"
#include "support/unit_check_expect.h"
#include "support/worker_run.h"

namespace {

using namespace std::chrono_literals;

// The tool's upload starts the uploader, as the real tool does; both note
// their process ids, then wait for the test to let them go on, or (without
// go) sleep for ten minutes, far longer than any test waits for them.
std::string uploadScript(bool go) {
    const std::string wait = go ? "waitfor go\n" : "sleep 600000\n";
    return "[upload]\n"
           "out Writing at 0x00000000... (5 %)\n"
           "grandchild\n"
           "pid\n" +
           wait +
           "out Writing at 0x00040000... (100 %)\n"
           "[grandchild]\n"
           "pid\n" +
           wait;
}

class OneJob : public FlashFilesTest {
protected:
    OneJob() : FlashFilesTest("Flash Station") {}

    ToolFoldersSetup toolFolders{root.file("arduino")};
    std::string pidFile = root.file("tool.pid");
    std::string watchFile = root.file("tool.watch");
    Workspace ws = workspaceAt(workspace, "");

    void SetUp() override {
        installProgram(appDir);
        writeFrontEndFiles(job());
        ASSERT_FALSE(writeFile(watchFile, "", 0644));
        setEnv("FAKE_CLI_PID", pidFile);
        setEnv("FAKE_CLI_WATCH", watchFile);
    }
    void TearDown() override {
        go();  // whatever still waits ends now
        for (uint32_t pid : pids()) (void)killProcess(pid);
        setEnv("FAKE_CLI_PID", "");
        setEnv("FAKE_CLI_WATCH", "");
    }

    void script(bool go) { fake_ = std::make_unique<FakeCliSetup>(root.path(), uploadScript(go)); }
    void go() { (void)writeFile(watchFile, "go\n", 0644); }

    std::vector<uint32_t> pids() const {
        std::vector<uint32_t> out;
        for (const std::string& line : splitLines(readFile(pidFile).value))
            if (!line.empty()) out.push_back(static_cast<uint32_t>(std::stoul(line)));
        return out;
    }
    // The tool and its uploader are both running their upload.
    bool uploading() const { return pids().size() == 2; }

    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& call : fake_->calls()) out.push_back(call.empty() ? "" : call[0]);
        return out;
    }

    std::string log() const { return readFile(logPath).value; }

    std::unique_ptr<FakeCliSetup> fake_;
};

std::optional<uint32_t> waitForExit(DetachedProcess& p, std::chrono::milliseconds limit) {
    std::optional<uint32_t> code;
    waitUntil([&] { return (code = p.exitCode()).has_value(); }, limit);
    return code;
}

TEST_F(OneJob, TwoWorkersStartedTogetherOneRunsTheOtherRefuses) {
    script(true);
    // Started as the front end starts them, both at once.
    DetachedProcess first, second;
    ASSERT_FALSE(first.start(exe, {"--flash-worker", jobPath}, workspace));
    ASSERT_FALSE(second.start(exe, {"--flash-worker", jobPath}, workspace));

    // The one that did not get the lock gives up after its half second.
    std::optional<uint32_t> a, b;
    ASSERT_TRUE(waitUntil([&] { return (a = first.exitCode()) || (b = second.exitCode()); }, kWorkerRunLimit));
    EXPECT_EQ(a.value_or(b.value_or(0)), static_cast<uint32_t>(kWorkerBusy));
    DetachedProcess& running = a ? second : first;
    ASSERT_TRUE(waitUntil([&] { return uploading(); }, kWorkerRunLimit));
    EXPECT_FALSE(running.exitCode()) << "the other job runs on";

    // While it runs, anyone can see who holds the workspace.
    std::optional<JobLockHolder> holder = jobLockHolder(ws);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->port, "COM7");
    const std::string refusal = "FLASH REFUSED: A flash is already running on COM7 (started " + holder->started + ")\r\n";
    EXPECT_NE(log().find(refusal), std::string::npos) << log();
    EXPECT_EQ(readStatus(statusPath).Message, "Writing 5%") << "the refused worker left the status to the running job";

    go();
    EXPECT_EQ(waitForExit(running, kWorkerRunLimit), 0u);
    EXPECT_EQ(readStatus(statusPath).Message, doneWithoutUnit("COM7"));
    EXPECT_TRUE(log().ends_with(logEndWithoutUnit("COM7"))) << log();
    // One job's tool calls, the uploader's among them; none of the refused one.
    EXPECT_EQ(commands(), (std::vector<std::string>{"core", "core", "compile", "upload", "grandchild"}));
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
}

TEST_F(OneJob, ACancelRequestEndsTheToolTreeAndTheJob) {
    script(false);
    RunningProcess worker;
    startWorker(worker, exe, jobPath);
    ASSERT_TRUE(waitUntil([&] { return uploading(); }, kWorkerRunLimit));
    ASSERT_FALSE(writeFile(ws.cancelPath, "", 0644));

    EXPECT_EQ(finishWorker(worker), 1u);
    WorkerStatus st = readStatus(statusPath);
    EXPECT_EQ(st.State, "failed");
    EXPECT_EQ(st.Message, "Flash cancelled");
    EXPECT_EQ(st.ExitCode, 1);
    EXPECT_TRUE(log().ends_with("Writing at 0x00000000... (5 %)\r\nCancel requested: ending the tool\r\nFLASH CANCELLED\r\n"))
        << log();
    for (uint32_t pid : pids()) EXPECT_TRUE(waitUntil([&] { return !processRunning(pid); }, 30s)) << "process " << pid;
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
    const auto rows = recordRows(readFile(ws.recordPath).value);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("result"), "cancelled");
    EXPECT_EQ(rows[0].at("reason"), "Flash cancelled");

    // The next job removes the request as it starts, and runs.
    ASSERT_TRUE(pathExists(ws.cancelPath));
    ASSERT_FALSE(writeFile(pidFile, "", 0644));
    script(true);
    go();
    EXPECT_EQ(runWorker(exe, jobPath), 0u) << log();
    EXPECT_FALSE(pathExists(ws.cancelPath));
}

TEST_F(OneJob, AWorkerEndedFromOutsideTakesItsToolsAlong) {
    script(false);
    RunningProcess worker;
    startWorker(worker, exe, jobPath);
    ASSERT_TRUE(waitUntil([&] { return uploading(); }, kWorkerRunLimit));
    ASSERT_TRUE(jobLockHolder(ws));

    // As Task Manager's End task does.
    ASSERT_FALSE(worker.terminate());
    (void)worker.wait();
    // The lock went with the process.
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
#ifdef _WIN32
    // The Job object's last handle closed with the worker: the tool and the
    // uploader end, and the port is free.
    for (uint32_t pid : pids()) EXPECT_TRUE(waitUntil([&] { return !processRunning(pid); }, 30s)) << "process " << pid;
#else
    // Linux has no job to end them with: the tools outlive the worker
    // (TearDown ends them). The product runs jobs on Windows only.
    for (uint32_t pid : pids()) EXPECT_TRUE(processRunning(pid)) << "process " << pid;
#endif
}

}  // namespace
