// The workspace lock inside one process: a second open file of the lock
// conflicts like a second worker would (tests/launcher/one_job_test.cpp has
// the workers themselves).
#include "engine/flash/job_lock.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/fs.h"
#include "support/temp_dir.h"

namespace {

bool isHourMinute(const std::string& s) {
    return s.size() == 5 && isdigit(s[0]) && isdigit(s[1]) && s[2] == ':' && isdigit(s[3]) && isdigit(s[4]) &&
           std::stoi(s.substr(0, 2)) < 24 && std::stoi(s.substr(3)) < 60;
}

TEST(JobLockText, RoundTripsAndRefusesWhatIsNotALockFile) {
    EXPECT_EQ(jobLockText({"COM5", "10:42"}), "port=COM5\nstarted=10:42\n");
    EXPECT_EQ(jobLockText({"CO\r\nM5", "10:42"}), "port=COM5\nstarted=10:42\n");
    struct Case {
        const char* text;
        std::optional<JobLockHolder> holder;
    } cases[] = {
        {"port=COM5\nstarted=10:42\n", JobLockHolder{"COM5", "10:42"}},
        {"port=COM12\r\nstarted=09:05\r\n", JobLockHolder{"COM12", "09:05"}},
        {"started=09:05\nport=\n", JobLockHolder{"", "09:05"}},
        {"", std::nullopt},
        {"port=COM5\n", std::nullopt},
        {"COM5 10:42", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseJobLockText(c.text), c.holder) << c.text;
}

TEST(JobLockText, TheRefusalNamesPortAndStart) {
    EXPECT_EQ(jobLockRefusal({"COM5", "10:42"}), "A flash is already running on COM5 (started 10:42)");
    // A holder that has not written its file yet is still a holder.
    EXPECT_EQ(jobLockRefusal({"", ""}), "A flash is already running on this PC");
}

TEST(JobLock, OneHolderAtATime) {
    TempDir dir;
    const Workspace ws = workspaceAt(dir.file("ws"), "");
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
    EXPECT_FALSE(pathExists(ws.lockPath)) << "looking who holds it makes no lock file";

    std::optional<Result<JobLock>> first = takeJobLock(ws, "COM5");
    ASSERT_FALSE(first->err) << first->err.text();
    ASSERT_TRUE(first->value.held()) << first->value.note();
    EXPECT_EQ(first->value.note(), "");

    std::optional<JobLockHolder> holder = jobLockHolder(ws);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->port, "COM5");
    EXPECT_TRUE(isHourMinute(holder->started)) << holder->started;
    // Looking does not take it away.
    EXPECT_EQ(jobLockHolder(ws), holder);

    Result<JobLock> second = takeJobLock(ws, "COM9");
    ASSERT_TRUE(second.err);
    EXPECT_EQ(second.err.text(), "A flash is already running on COM5 (started " + holder->started + ")");
    EXPECT_FALSE(second.value.held());
    EXPECT_EQ(jobLockHolder(ws), holder) << "the refused job leaves the holder's file alone";

    first.reset();  // the job ends
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
    EXPECT_TRUE(pathExists(ws.lockPath));
    Result<JobLock> third = takeJobLock(ws, "COM9");
    ASSERT_FALSE(third.err) << third.err.text();
    EXPECT_EQ(jobLockHolder(ws)->port, "COM9");
}

TEST(JobLock, TakingItRemovesALeftoverCancelRequest) {
    TempDir dir;
    const Workspace ws = workspaceAt(dir.path(), "");
    ASSERT_FALSE(writeFile(ws.cancelPath, "cancel", 0644));
    Result<JobLock> lock = takeJobLock(ws, "COM5");
    ASSERT_FALSE(lock.err);
    EXPECT_FALSE(pathExists(ws.cancelPath));
    // A request made while the job runs stays for the job to see.
    ASSERT_FALSE(writeFile(ws.cancelPath, "", 0644));
    EXPECT_TRUE(takeJobLock(ws, "COM5").err);
    EXPECT_TRUE(pathExists(ws.cancelPath));
}

TEST(JobLock, ALockFileThatCannotBeMadeLetsTheJobRunUnguarded) {
    TempDir dir;
    // The workspace "folder" is a file: nothing can be made inside it.
    ASSERT_FALSE(writeFile(dir.file("ws"), "", 0644));
    const Workspace ws = workspaceAt(dir.file("ws"), "");
    Result<JobLock> lock = takeJobLock(ws, "COM5");
    ASSERT_FALSE(lock.err) << lock.err.text();
    EXPECT_FALSE(lock.value.held());
    EXPECT_TRUE(lock.value.note().starts_with("the workspace lock could not be taken (open ")) << lock.value.note();
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
}

TEST(WorkspacePaths, RecordCancelAndLockLieInTheWorkspace) {
    const Workspace ws = workspaceAt("W", "A");
#ifdef _WIN32
    EXPECT_EQ(ws.recordPath, "W\\flash_record.csv");
    EXPECT_EQ(ws.cancelPath, "W\\worker_cancel.txt");
    EXPECT_EQ(ws.lockPath, "W\\worker.lock");
#else
    EXPECT_EQ(ws.recordPath, "W/flash_record.csv");
    EXPECT_EQ(ws.cancelPath, "W/worker_cancel.txt");
    EXPECT_EQ(ws.lockPath, "W/worker.lock");
#endif
}

}  // namespace
