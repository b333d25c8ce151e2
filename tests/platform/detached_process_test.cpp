// A program started to run on its own (the front end's worker start): its
// working directory, null standard streams, and its exit code once ended.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "common/path.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/fake_cli.h"
#include "support/temp_dir.h"

namespace {

// Asks until the process has ended, for at most 20 s.
std::optional<uint32_t> waitForExit(DetachedProcess& p) {
    for (int i = 0; i < 2000; ++i) {
        if (std::optional<uint32_t> code = p.exitCode()) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

}  // namespace

TEST(DetachedProcess, RunsInItsWorkingDirectoryAndReportsItsExitCode) {
    TempDir dir;
    std::string work = dir.file("work dir");
    ASSERT_FALSE(makeDirs(work, 0755));
    // Output on both streams: a program without usable standard handles
    // would end with the fake tool's write-failure code 120 instead.
    FakeCliSetup fake(dir.path(), "[*]\nout to the null device\nerr here too\nsleep 300\nexit 7\n");
    // A relative record file lands in the working directory.
    setEnv("FAKE_CLI_ARGS", "calls.txt");

    DetachedProcess p;
    EXPECT_EQ(p.exitCode(), std::nullopt) << "nothing started yet";
    Error err = p.start(fakeCliPath(), {"compile", "a b"}, work);
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(p.exitCode(), std::nullopt) << "still sleeping";
    EXPECT_EQ(waitForExit(p), 7u);
    EXPECT_EQ(p.exitCode(), 7u) << "asked again";
    EXPECT_EQ(readFile(joinPath({work, "calls.txt"})).value, "== call\ncompile\na b\n");
}

TEST(DetachedProcess, StartFailuresAreErrors) {
    TempDir dir;
    DetachedProcess p;
    EXPECT_TRUE(p.start(fakeCliPath(), {}, dir.file("no such folder")).failed());
    EXPECT_TRUE(p.start(dir.file("no-such-program.exe"), {}, dir.path()).failed());
    EXPECT_EQ(p.exitCode(), std::nullopt);
}
