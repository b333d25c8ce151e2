// The image cache through the real worker process, as the front end starts
// it, with the fake tool (which writes image files where the real one does,
// and records its calls and the image it "flashes"): a second job with the
// same settings calls no compile and uploads the kept image; any change of
// pins, network mode, board, core or library version builds afresh; a
// compile that fails or is killed halfway leaves nothing a later job uses.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/fs_path.h"
#include "common/path.h"
#include "engine/toolchain/toolset.h"
#include "engine/firmware/boards.h"
#include "engine/image_cache/cached_build.h"
#include "engine/toolchain/settings.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/worker_run.h"
#include "support/small_disk.h"
#include "support/source_path.h"
#include "support/temp_dir.h"
#include "support/tool_folders.h"
#include "support/unit_check_expect.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win_text.h"
#endif

namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = kWorkerRunLimit;

class WorkerImageCache : public FlashFilesTest {
protected:
    WorkerImageCache() : FlashFilesTest("Flash Station") {}

    ToolFoldersSetup toolFolders{root.file("arduino")};
    std::string cacheDir = joinPath({workspace, "cache"});
    std::string board = root.file("board flash.bin");  // what the fake tool flashed
    std::string pidFile = root.file("tool.pid");

    void SetUp() override {
        ASSERT_FALSE(makeDirs(joinPath({workspace, "tools"}), 0755));
        Error err = copyExecutable(appExePath(), exe);
        ASSERT_FALSE(err) << err.text();
        ASSERT_FALSE(copyExecutable(fakeCliPath(), cli));
        for (Board b : kBoards) toolFolders.installCore(boardFacts(b).core, pinnedCoreVersion(b));
        toolFolders.installLibrary(kToolset.library, kToolset.libraryVersion);
        setEnv("FAKE_CLI_FLASHED", board);
    }
    void TearDown() override {
        setEnv("FAKE_CLI_FLASHED", "");
        setEnv("FAKE_CLI_PID", "");
    }

    FlashJob baseJob() const { return job(); }

    // Writes the job and the tool's script as the front end and the test
    // leave them, and starts the worker.
    void start(RunningProcess& worker, const FlashJob& job, const std::string& script) {
        writeFrontEndFiles(job);
        ASSERT_FALSE(writeFile(board, "", 0644));
        fake_.reset();
        fake_ = std::make_unique<FakeCliSetup>(root.path(), script);
        startWorker(worker, exe, jobPath);
    }

    uint32_t run(const FlashJob& job, const std::string& script = "") {
        RunningProcess worker;
        start(worker, job, script);
        return finishWorker(worker);
    }

    // The first word of each tool call ("core", "lib", "compile", "upload").
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& call : fake_->calls()) out.push_back(call.empty() ? "" : call[0]);
        return out;
    }
    std::vector<std::string> call(const std::string& command) const {
        for (const auto& c : fake_->calls())
            if (!c.empty() && c[0] == command) return c;
        return {};
    }
    static std::string optionOf(const std::vector<std::string>& args, const std::string& name) {
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == name) return args[i + 1];
        return "";
    }

    // The folders in the cache that are entries (not build folders).
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(fsPath(cacheDir), ec), end; !ec && it != end; it.increment(ec))
            out.push_back(utf8Path(it->path().filename()));
        return out;
    }

    std::string file(const std::string& path) const { return readFile(path).value; }
    std::string headerText() const { return file(header); }

private:
    std::unique_ptr<FakeCliSetup> fake_;
};

const std::vector<std::string> kPrepare = {"core", "core"};

}  // namespace

TEST_F(WorkerImageCache, TheSameSettingsUploadTheKeptImageAndAnyChangeBuildsAfresh) {
    struct Case {
        const char* change;
        FlashJob job;
        std::function<void()> tool = [] {};
    };
    const Case cases[] = {
        {"first job", baseJob()},
        {"relay pin", withPin(baseJob(), PinField::Relay, "D1")},
        {"network mode (W5500, with its pins)", job(Board::Esp8266, Network::W5500)},
        {"library version", job(Board::Esp8266, Network::W5500),
         [this] { toolFolders.installLibrary("Ethernet", "2.0.3"); }},
        {"board", job(Board::Esp32)},
        {"core version", job(Board::Esp32), [this] { toolFolders.installCore("esp32:esp32", "3.1.0"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const FlashJob& cfg = c.job;
        c.tool();
        const bool lan = cfg.network == Network::W5500;

        // Built afresh: the compile writes into a build folder, the upload
        // takes the image from the entry it became.
        ASSERT_EQ(run(cfg), 0u) << file(logPath);
        std::vector<std::string> expected = kPrepare;
        if (lan) expected.push_back("lib");
        expected.insert(expected.end(), {"compile", "upload"});
        EXPECT_EQ(commands(), expected);
        const std::string buildDir = optionOf(call("compile"), "--output-dir");
        const std::string entry = optionOf(call("upload"), "--input-dir");
        EXPECT_EQ(parentPath(buildDir), cacheDir);
        EXPECT_EQ(parentPath(entry), cacheDir);
        EXPECT_FALSE(pathExists(buildDir)) << "renamed into place";
        EXPECT_EQ(call("upload").back(), boardIndexList());
        const std::string image = file(board);
        EXPECT_NE(image.find(std::string("fake firmware for ") + boardFacts(cfg.board).fqbn + "\n"), std::string::npos);
        EXPECT_NE(image.find(headerText()), std::string::npos) << "the image holds this job's header";
        EXPECT_EQ(file(logPath).find(kUsingBuiltFirmware), std::string::npos);

        // The same settings again: no compile, the same image.
        ASSERT_EQ(run(cfg), 0u) << file(logPath);
        expected.erase(expected.end() - 2);
        EXPECT_EQ(commands(), expected);
        EXPECT_EQ(optionOf(call("upload"), "--input-dir"), entry);
        EXPECT_EQ(file(board), image);
        const std::string log = file(logPath);
        EXPECT_NE(log.find("\r\n" + std::string(kUsingBuiltFirmware) + "\r\n\r\n--- Uploading firmware ---\r\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("--- Compiling firmware ---"), std::string::npos);
        EXPECT_EQ(readStatus(statusPath).Message, doneWithoutUnit("COM7"));
        EXPECT_LE(entries().size(), kImageCacheEntries);
    }
    EXPECT_EQ(entries().size(), kImageCacheEntries) << "six builds, the oldest gone";
}

TEST_F(WorkerImageCache, ACompileThatFailsOrIsKilledHalfwayLeavesNothingUsed) {
    struct Case {
        const char* what;
        std::string script;
        bool kill;
    };
    const Case cases[] = {
        {"killed while copying its images", "[compile]\nimages partial\npid\nsleep 60000\n", true},
        {"killed with every image written", "[compile]\nimages\npid\nsleep 60000\n", true},
        {"failed after writing its images", "[compile]\nimages\nerr Error: compilation failed\nexit 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove_all(fsPath(cacheDir), ec);
        (void)std::remove(pidFile.c_str());
        setEnv("FAKE_CLI_PID", pidFile);
        {
            RunningProcess worker;
            start(worker, baseJob(), c.script);
            if (c.kill) {
                ASSERT_TRUE(waitUntil([&] { return file(pidFile).find('\n') != std::string::npos; }, kRunLimit));
                Error err = killProcess(static_cast<uint32_t>(std::stoul(file(pidFile))));
                ASSERT_FALSE(err) << err.text();
            }
            EXPECT_EQ(finishWorker(worker), 1u);
        }
        EXPECT_EQ(readStatus(statusPath).State, "failed");
        EXPECT_EQ(commands(), (std::vector<std::string>{"core", "core", "compile"}));
        EXPECT_TRUE(entries().size() == 1 && entries()[0].ends_with(".new")) << "only the build folder is left";

        // The next job with the same settings compiles, and keeps its image.
        ASSERT_EQ(run(baseJob()), 0u) << file(logPath);
        EXPECT_EQ(commands(), (std::vector<std::string>{"core", "core", "compile", "upload"}));
        EXPECT_NE(file(board).find(headerText()), std::string::npos);
        EXPECT_EQ(file(board).find(".ino.bin of "), 0u);
        ASSERT_EQ(entries().size(), 1u);
        EXPECT_FALSE(entries()[0].ends_with(".new"));
        ASSERT_EQ(run(baseJob()), 0u) << file(logPath);
        EXPECT_EQ(commands(), (std::vector<std::string>{"core", "core", "upload"}));
    }
}

namespace {

// Keeps the cache from putting an entry in place: the folder of that name
// cannot be removed. On Windows a file in it is held open as a virus scanner
// holds one, for longer than the program waits; elsewhere the folder is a
// mount point.
class BlockedEntry {
public:
    Error block(const std::string& entry) {
        if (Error err = makeDirs(entry, 0755)) return err;
#ifdef _WIN32
        const std::string held = joinPath({entry, "Korva_Tallybox_NodeMCU.ino.bin"});
        if (Error err = writeFile(held, "stale", 0644)) return err;
        handle_ = CreateFileW(widen(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return Error("cannot hold " + held);
        return Error();
#else
        if (Error err = disk_.mount(entry, 1 << 20)) return err;
        return writeFile(joinPath({entry, "stale"}), "stale", 0644);
#endif
    }
#ifdef _WIN32
    ~BlockedEntry() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
private:
    SmallDisk disk_;
#endif
};

}  // namespace

TEST_F(WorkerImageCache, AnImageThatCannotBeKeptIsStillTheOneUploaded) {
    // The upload then takes what the compile built from the tool's own
    // build folder, as the real tool does without --input-dir; given the
    // cache's folder without the image, the real tool would fail with
    // "could not find a valid build artifact" (and so does the fake).
    struct Case {
        const char* what;
        std::string script;
        bool blockEntry;
        std::string logged;
    };
    const Case cases[] = {
        {"no image in the compile's output folder", "[compile]\nimages unexported\n", false,
         "The firmware could not be kept for the next unit: no firmware image (.bin) in "},
        {"the entry cannot be put in place", "", true, "The firmware could not be kept for the next unit: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)removeTree(cacheDir);
        BlockedEntry blocked;
        if (c.blockEntry) {
            // Where this job's entry goes: its name, from a first job.
            ASSERT_EQ(run(baseJob()), 0u) << file(logPath);
            ASSERT_EQ(entries().size(), 1u);
            const std::string entry = joinPath({cacheDir, entries()[0]});
            ASSERT_FALSE(removeTree(entry));
            if (Error err = blocked.block(entry)) GTEST_SKIP() << err.text();
        }
        ASSERT_EQ(run(baseJob(), c.script), 0u) << file(logPath);
        EXPECT_EQ(readStatus(statusPath).State, "done");
        EXPECT_NE(file(logPath).find(c.logged), std::string::npos) << file(logPath);
        EXPECT_NE(file(logPath).find("; it is uploaded from the tool's own build folder"), std::string::npos);
        EXPECT_EQ(commands(), (std::vector<std::string>{"core", "core", "compile", "upload"}));
        // No folder, or the compile's own build folder where the tool builds
        // below the ASCII root.
        const std::string inputDir = optionOf(call("upload"), "--input-dir");
        EXPECT_EQ(inputDir, optionOf(call("compile"), "--build-path"));
        // What the board got is what this compile built from this job.
        EXPECT_EQ(file(board).find(".ino.bin of fake firmware for esp8266:esp8266:nodemcuv2\n"), 0u) << file(board);
        EXPECT_NE(file(board).find(headerText()), std::string::npos);
    }
}

TEST_F(WorkerImageCache, AProgramTooDeepForTheCacheUploadsWhatTheCompileBuilt) {
    // Deep enough that the images in the cache would pass 259 characters,
    // not so deep that the sketch itself would.
    std::string appDir = root.file("Deep Station");
    while (appDir.size() < 156) appDir = joinPath({appDir, "x"});
    const FlashFiles deep(appDir);
    installProgram(appDir);
    writeFrontEndFiles(deep.job());
    ASSERT_FALSE(writeFile(board, "", 0644));
    setEnv("FAKE_CLI_SCRIPT", "");
    Result<uint32_t> rc = runProcess(deep.exe, {"--flash-worker", deep.jobPath});
    ASSERT_FALSE(rc.err) << rc.err.text();
    const std::string log = file(deep.logPath);
    EXPECT_EQ(rc.value, 0u) << log;
    EXPECT_NE(log.find("Firmware cache not used: the program's folder is too deep"), std::string::npos) << log;
    // The program's folder holds a blank, so the tool builds below the ASCII
    // root and the upload takes that build folder; never the cache's.
    EXPECT_EQ(log.find("--input-dir " + joinPath({appDir, kWorkspaceFolderName, "cache"})), std::string::npos) << log;
    EXPECT_NE(file(board).find(file(deep.header)), std::string::npos);
}
