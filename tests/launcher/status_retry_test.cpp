// Status writes while another program holds the status file without sharing
// it (a virus scanner reading it): they wait for it, up to 2 s. Windows
// only: POSIX has no such hold.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "launcher/job_files.h"
#include "platform/fs.h"
#include "platform/win_text.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Holds the file as a scanner does, for a while, from another thread.
class Scanner {
public:
    Scanner(const std::string& path, std::chrono::milliseconds holdFor) {
        handle_ = CreateFileW(widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return;
        releaser_ = std::thread([this, holdFor] {
            std::this_thread::sleep_for(holdFor);
            CloseHandle(handle_);
        });
    }
    ~Scanner() {
        if (releaser_.joinable()) releaser_.join();
    }
    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::thread releaser_;
};

TEST(StatusRetry, AWriteWaitsUpToTwoSecondsForAHold) {
    struct Case {
        std::chrono::milliseconds hold;
        const char* after;  // the message once the hold is over
    } cases[] = {
        {500ms, "Flash complete"},
        // Held past the 2 s: the write is lost, the file keeps the last one.
        {4000ms, "Compiling firmware"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("worker_status.json");
        writeStatus(path, "running", "Compiling firmware", 0);
        {
            Scanner scanner(path, c.hold);
            ASSERT_TRUE(scanner.holds());
            writeStatus(path, "done", "Flash complete", 0);
        }
        EXPECT_EQ(readStatus(path).Message, c.after) << c.hold.count() << " ms";
    }
}

TEST(StatusRetry, AFinalStatusWaitsEvenAfterProgressGaveUp) {
    TempDir dir;
    const std::string path = dir.file("worker_status.json");
    const StatusSink status = statusFileSink(path);
    status("running", "Writing 3%", 0);
    {
        Scanner scanner(path, 2500ms);
        ASSERT_TRUE(scanner.holds());
        status("running", "Writing 5%", 0);  // gives up after its 2 s
        status("failed", "Uploading firmware failed: exit status 2", 1);
    }
    EXPECT_EQ(readStatus(path).Message, "Uploading firmware failed: exit status 2");
}

}  // namespace

#endif
