// The flash job monitor's decisions: the log box's text and each tick of
// the timer, including a worker that ends without a final status.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "gui/job_monitor.h"

namespace {

WorkerStatus status(const std::string& state, const std::string& message) { return {state, message, 0}; }

// A worker seen through scripted reads: each read of the status file takes
// the next record (the last one repeats); the process has ended when
// exitCode is set.
struct ScriptedWorker {
    std::deque<WorkerStatus> reads;
    std::optional<uint32_t> exit;
    int statusReads = 0;
    int exitQueries = 0;

    WorkerProbe probe() {
        return WorkerProbe{
            [this] {
                ++statusReads;
                WorkerStatus s = reads.front();
                if (reads.size() > 1) reads.pop_front();
                return s;
            },
            [this] {
                ++exitQueries;
                return exit;
            },
        };
    }
};

JobMonitor following() {
    JobMonitor m;
    monitorReset(m);
    monitorStarted(m);
    return m;
}

}  // namespace

TEST(LogBoxChange, ShowsTheTrimmedMessageOnlyWhenItChanges) {
    JobMonitor m;
    monitorReset(m);
    EXPECT_EQ(logBoxChange(m, status("running", "  Compiling firmware \r\n")), "Compiling firmware");
    EXPECT_EQ(logBoxChange(m, status("running", "Compiling firmware")), std::nullopt);
    EXPECT_EQ(logBoxChange(m, status("running", "Writing 37%")), "Writing 37%");
    // A missing or torn status file reads as the empty record.
    EXPECT_EQ(logBoxChange(m, WorkerStatus{}), "Ready");
    EXPECT_EQ(logBoxChange(m, status("", " ")), std::nullopt);
    EXPECT_EQ(m.lastLogDisplay, "Ready");
    // A new job starts from nothing shown.
    monitorReset(m);
    EXPECT_EQ(logBoxChange(m, WorkerStatus{}), "Ready");
}

TEST(PollStep, FollowsTheStatusUntilItIsFinal) {
    using Kind = TickStep::Kind;
    struct Case {
        const char* name;
        std::deque<WorkerStatus> reads;
        std::optional<uint32_t> exit;
        Kind kind;
        std::string statusLine;
        std::string logText;
        int statusReads;
    };
    const Case cases[] = {
        {"running", {status("running", "Compiling firmware")}, std::nullopt, Kind::Running, "", "", 1},
        {"empty record", {WorkerStatus{}}, std::nullopt, Kind::Running, "", "", 1},
        {"state case matters", {status("Done", "x")}, std::nullopt, Kind::Running, "", "", 1},
        {"done", {status("done", "Flash complete")}, std::nullopt, Kind::Finished, "Flash complete", "", 1},
        {"failed", {status("failed", "Compiling firmware failed: exit status 1")}, std::nullopt, Kind::Finished,
         "Flash failed", "", 1},
        {"cancelled", {status("failed", "Flash cancelled")}, std::nullopt, Kind::Finished, "Flash cancelled", "", 1},
        {"a failure that only mentions it", {status("failed", "Flash cancelled by the tool")}, std::nullopt,
         Kind::Finished, "Flash failed", "", 1},
        {"done read while the process is gone", {status("done", "Flash complete")}, 0u, Kind::Finished,
         "Flash complete", "", 1},
        // The worker wrote its final status just after the first read.
        {"final status wins over the exit", {status("running", "Uploading firmware"), status("failed", "boom")}, 1u,
         Kind::Finished, "Flash failed", "", 2},
        {"ended without a final status", {status("starting", "Starting flash worker")}, 4u, Kind::WorkerStopped,
         "Flash failed", "Flash worker stopped unexpectedly (exit code 4).", 2},
        {"crashed", {status("running", "Compiling firmware")}, 0xC0000005u, Kind::WorkerStopped, "Flash failed",
         "Flash worker stopped unexpectedly (exit code 3221225477).", 2},
        // The job ended well, but its final status could not be written.
        {"ended with 0 and no status", {WorkerStatus{}}, 0u, Kind::WorkerStopped, "Flash ended",
         "Flash worker ended without a final status \xe2\x80\x94 see the log", 2},
        {"refused: another job runs", {status("running", "Writing 5%")}, 5u, Kind::WorkerStopped, "Flash not started",
         "Another flash is running in this workspace; this one was not started \xe2\x80\x94 see the log", 2},
        {"cancelled", {status("failed", "Flash cancelled")}, 1u, Kind::Finished, "Flash cancelled", "", 1},
    };
    for (const Case& c : cases) {
        JobMonitor m = following();
        ScriptedWorker w{c.reads, c.exit};
        TickStep step = pollStep(m, w.probe());
        EXPECT_EQ(step.kind, c.kind) << c.name;
        EXPECT_EQ(step.statusLine, c.statusLine) << c.name;
        EXPECT_EQ(step.logText, c.logText) << c.name;
        EXPECT_EQ(w.statusReads, c.statusReads) << c.name;
        bool ended = c.kind != Kind::Running;
        EXPECT_EQ(m.workerActive, !ended) << c.name;
        EXPECT_EQ(m.finalShown, ended) << c.name;
        if (c.kind == Kind::WorkerStopped) {
            EXPECT_EQ(m.lastLogDisplay, c.logText) << c.name;
        }
    }
}

TEST(PollStep, TicksAfterTheEndChangeNothing) {
    JobMonitor m = following();
    ScriptedWorker w{{status("done", "Flash complete")}, std::nullopt};
    ASSERT_EQ(pollStep(m, w.probe()).kind, TickStep::Kind::Finished);
    // A tick that was queued before the timer stopped reads nothing.
    TickStep again = pollStep(m, w.probe());
    EXPECT_EQ(again.kind, TickStep::Kind::Idle);
    EXPECT_TRUE(again.statusLine.empty());
    EXPECT_EQ(w.statusReads, 1);
    EXPECT_FALSE(m.workerActive);
}

TEST(PollStep, NothingIsFollowedBeforeTheWorkerStarts) {
    JobMonitor m;
    monitorReset(m);
    ScriptedWorker w{{status("done", "Flash complete")}, 0u};
    EXPECT_EQ(pollStep(m, w.probe()).kind, TickStep::Kind::Idle);
    EXPECT_EQ(w.statusReads, 0);
    EXPECT_EQ(w.exitQueries, 0);
}

TEST(PollStep, TheProcessIsAskedOnlyWhileTheStatusIsNotFinal) {
    JobMonitor m = following();
    ScriptedWorker w{{status("running", "Preparing flash")}, std::nullopt};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pollStep(m, w.probe()).kind, TickStep::Kind::Running);
    EXPECT_EQ(w.exitQueries, 3);
    w.reads = {status("done", "Flash complete")};
    EXPECT_EQ(pollStep(m, w.probe()).kind, TickStep::Kind::Finished);
    EXPECT_EQ(w.exitQueries, 3);
}

// A worker the window found running when it started: no process handle,
// only whether it still holds the workspace's lock.
TEST(PollStep, AWorkerFoundRunningIsFollowedUntilItGoes) {
    JobMonitor m = following();
    bool gone = false;
    std::deque<WorkerStatus> reads = {status("running", "Writing 40%")};
    WorkerProbe probe{[&] { return reads.front(); }, [] { return std::optional<uint32_t>(); }, [&] { return gone; }};
    EXPECT_EQ(pollStep(m, probe).kind, TickStep::Kind::Running);
    gone = true;
    TickStep step = pollStep(m, probe);
    EXPECT_EQ(step.kind, TickStep::Kind::WorkerStopped);
    EXPECT_EQ(step.statusLine, "Flash failed");
    EXPECT_EQ(step.logText, "Flash worker stopped unexpectedly.");

    // Gone after its final status: that status stands.
    m = following();
    reads = {status("done", "Flash complete. Device Key: 3F2A")};
    EXPECT_EQ(pollStep(m, probe).statusLine, "Flash complete");
}

TEST(StartFailedLogText, NamesTheErrorOrSaysItCannotStart) {
    EXPECT_EQ(startFailedLogText("mkdir C:\\x: Access is denied."),
              "Cannot start flash worker:\r\nmkdir C:\\x: Access is denied.");
    EXPECT_EQ(startFailedLogText(""), "Cannot start flash worker:\r\nCannot start flash worker");
}
