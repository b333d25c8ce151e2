// The flash record with the real worker process: three jobs give the header
// and three rows, and a record that another program holds open during a job
// (on Windows a spreadsheet's hold: read access, no write sharing; natively
// a folder stands in its place) gets that job's row with the next job, in
// order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/win_text.h"
#else
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/flash/flash_record.h"
#include "platform/fs.h"
#include "platform/system_info.h"
#include "support/csv.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/tool_folders.h"
#include "support/worker_run.h"

namespace {

// Each test runs jobs through flash() and then reads the record back. The Workspace is computed
// here from the base class's workspace folder, and the tests take the record's path and the
// waiting row's path from it.
class FlashRecordProcess : public FlashFilesTest {
protected:
    FlashRecordProcess() : FlashFilesTest("Flash Station") {}

    ToolFoldersSetup toolFolders{root.file("arduino")};
    Workspace ws = workspaceAt(workspace, "");

    // The fake tool's script has an upload section that prints one progress line at 100 %. The
    // tests expect exit code 0 from jobs run against it.
    void SetUp() override {
        installProgram(appDir);
        fake_ = std::make_unique<FakeCliSetup>(root.path(), "[upload]\nout Writing at 0x00000000... (100 %)\n");
    }

    // Writes the front end's files anew for each job, so that calls differ only in the port. The
    // worker's exit code comes back, so its log and record can be read afterwards.
    uint32_t flash(const std::string& port) {
        writeFrontEndFiles(job(Board::Esp8266, Network::WiFi, port));
        return runWorker(exe, jobPath);
    }

    // Ports in the order of the rows, so one comparison checks number, content and order. A row
    // without a port column makes at() throw.
    std::vector<std::string> recordedPorts() const {
        std::vector<std::string> out;
        for (const auto& row : recordRows(readFile(ws.recordPath).value)) out.push_back(row.at("port"));
        return out;
    }

    std::unique_ptr<FakeCliSetup> fake_;
};

// Another program's hold on the record, as a spreadsheet keeps it.
class HeldRecord {
public:
    // The record must exist already: OPEN_EXISTING and rename both fail without it. With
    // FILE_SHARE_READ alone, any open for writing fails on Windows until the handle is closed.
    explicit HeldRecord(const std::string& path) : path_(path) {
#ifdef _WIN32
        handle_ = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        // A folder under the record's name cannot be opened for writing as a file. The real record
        // waits as ".away" meanwhile.
        held_ = std::rename(path.c_str(), (path + ".away").c_str()) == 0 && ::mkdir(path.c_str(), 0755) == 0;
#endif
    }
    ~HeldRecord() { release(); }
    bool held() const { return held_; }
    // Does nothing the second time, so the destructor may follow an explicit call. Natively the
    // folder has to go first, since a file cannot be renamed over a folder.
    void release() {
        if (!held_) return;
#ifdef _WIN32
        CloseHandle(handle_);
#else
        ::rmdir(path_.c_str());
        std::rename((path_ + ".away").c_str(), path_.c_str());
#endif
        held_ = false;
    }

private:
    std::string path_;
    bool held_ = false;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

TEST_F(FlashRecordProcess, ThreeJobsThreeRows) {
    for (const char* port : {"COM7", "COM8", "COM9"}) EXPECT_EQ(flash(port), 0u) << port << "\n" << readFile(logPath).value;
    const std::string text = readFile(ws.recordPath).value;
    EXPECT_TRUE(text.starts_with(recordHeader())) << text;
    // Searching from position 1 passes over the header at the start, so a hit would be a second
    // header.
    EXPECT_EQ(text.find("time,pc,", 1), std::string::npos) << "one header";
    const auto rows = recordRows(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(recordedPorts(), (std::vector<std::string>{"COM7", "COM8", "COM9"}));
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("pc"), computerName());
        // 10 characters of date, the T, 8 of time and 6 of UTC offset make 25.
        EXPECT_EQ(row.at("time").size(), 25u) << row.at("time");  // 2026-12-15T10:42:07+01:00
        EXPECT_EQ(row.at("board"), "ESP8266 / WEMOS");
        EXPECT_EQ(row.at("network"), "WiFi Only");
        EXPECT_EQ(row.at("relay_pin"), "D5");
        EXPECT_EQ(row.at("lan_cs_pin"), "") << "a WiFi build has no W5500 pins";
        EXPECT_EQ(row.at("result"), "passed");
        EXPECT_EQ(row.at("unit_report"), "nothing read") << "the jobs' ports are not there";
    }
}

TEST_F(FlashRecordProcess, ARecordHeldOpenDuringAJobGetsItsRowWithTheNextJob) {
    // This job creates the record that the hold below needs.
    ASSERT_EQ(flash("COM7"), 0u);
    {
        HeldRecord spreadsheet(ws.recordPath);
        ASSERT_TRUE(spreadsheet.held());
        EXPECT_EQ(flash("COM8"), 0u) << "the record never fails a job";
        const std::string log = readFile(logPath).value;
#ifdef _WIN32
        EXPECT_NE(log.find("The flash record is open in another program: this job's row waits in " +
                           pendingRecordPath(ws) + " for the next job\r\n"),
                  std::string::npos)
            << log;
#else
        EXPECT_NE(log.find("this job's row waits in " + pendingRecordPath(ws) + " for the next job\r\n"),
                  std::string::npos)
            << log;
#endif
        EXPECT_TRUE(log.ends_with("FLASH COMPLETE\r\n"));
    }
    // Read only after the block has ended the hold, because natively the path is a folder until
    // then. COM8 is still missing here; the next job adds it before its own row.
    EXPECT_EQ(recordedPorts(), (std::vector<std::string>{"COM7"}));
    ASSERT_EQ(flash("COM9"), 0u);
    EXPECT_EQ(recordedPorts(), (std::vector<std::string>{"COM7", "COM8", "COM9"}));
    EXPECT_FALSE(pathExists(pendingRecordPath(ws)));
}

}  // namespace
