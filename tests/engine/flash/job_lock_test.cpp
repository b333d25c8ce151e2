// One flash at a time per workspace: the lock, its holder as the window
// reads it, and a holder that died.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/flash/job_lock.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/temp_dir.h"

namespace {

// The size is tested first, so the indexes after it stay in range. Accepts 00:00 to 23:59: "24:00"
// gives 2 * 10 + 4 = 24 and is refused.
bool isClockTime(const std::string& s) {
    return s.size() == 5 && s[2] == ':' && isdigit(s[0]) && isdigit(s[1]) && isdigit(s[3]) && isdigit(s[4]) &&
           (s[0] - '0') * 10 + (s[1] - '0') < 24 && (s[3] - '0') * 10 + (s[4] - '0') < 60;
}

TEST(JobLock, TheHolderIsKnownWhileTheLockIsHeldAndNotAfter) {
    TempDir tmp;
    const Workspace ws = workspaceAt(tmp.path(), "");
    EXPECT_EQ(jobLockHolder(ws), std::nullopt) << "no lock file yet";
    {
        // The lock lives as long as this Result, so the end of the block lets it go.
        Result<JobLock> lock = takeJobLock(ws, "COM5");
        ASSERT_FALSE(lock.err) << lock.err.text();
        std::optional<JobLockHolder> holder = jobLockHolder(ws);
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->port, "COM5");
        EXPECT_TRUE(isClockTime(holder->started)) << holder->started;

        // Asked for by the same process, so the lock must also hold between two takers in one
        // process.
        Result<JobLock> second = takeJobLock(ws, "COM9");
        ASSERT_TRUE(second.err);
        EXPECT_EQ(second.err.text(), "A flash is already running on COM5 (started " + holder->started + ")");
        // A worker may write its port into the file only once it has the lock.
        EXPECT_EQ(jobLockHolder(ws)->port, "COM5") << "the refused worker changed nothing";
    }
    // Let go: the file stays, the lock is free.
    EXPECT_TRUE(pathExists(ws.lockPath));
    // The holder is told by the lock and not by the file, which is still there.
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
    Result<JobLock> again = takeJobLock(ws, "COM9");
    ASSERT_FALSE(again.err) << again.err.text();
    EXPECT_EQ(jobLockHolder(ws)->port, "COM9");
}

TEST(JobLock, AFileLeftBehindIsNoHolder) {
    TempDir tmp;
    const Workspace ws = workspaceAt(tmp.path(), "");
    // A well-formed text that nobody holds a lock on, as a dead worker leaves it. The next taker
    // replaces it.
    ASSERT_FALSE(writeFile(ws.lockPath, jobLockText({"COM5", "10:42"}), 0644));
    EXPECT_EQ(jobLockHolder(ws), std::nullopt);
    Result<JobLock> lock = takeJobLock(ws, "COM7");
    ASSERT_FALSE(lock.err) << lock.err.text();
    EXPECT_EQ(jobLockHolder(ws)->port, "COM7");
}

// The folder is missing, so the lock file cannot be created. The error has to name the path and
// not claim a running flash, which would have the user wait for nothing.
TEST(JobLock, ALockThatCannotBeMadeIsAnErrorOfItsOwn) {
    TempDir tmp;
    const Workspace ws = workspaceAt(tmp.file("no such folder"), "");
    Result<JobLock> lock = takeJobLock(ws, "COM5");
    ASSERT_TRUE(lock.err);
    EXPECT_EQ(lock.err.text().find("A flash is already running"), std::string::npos) << lock.err.text();
    EXPECT_NE(lock.err.text().find(ws.lockPath), std::string::npos) << lock.err.text();
}

TEST(JobLock, TheFilesTextBothWays) {
    const JobLockHolder h{"COM12", "09:05"};
    EXPECT_EQ(jobLockText(h), "port COM12\nstarted 09:05\n");
    std::optional<JobLockHolder> back = parseJobLockText(jobLockText(h));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->port, "COM12");
    EXPECT_EQ(back->started, "09:05");
    // Both lines are needed: a port without a start time, or the reverse, gives no holder, and
    // neither does an empty file.
    for (const char* bad : {"", "port COM5\n", "started 10:42\n", "garbage"})
        EXPECT_EQ(parseJobLockText(bad), std::nullopt) << bad;
}

}  // namespace
