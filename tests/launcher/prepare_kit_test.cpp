// --prepare-kit through the product's own process and the fake tool in its
// model of the real one: the calls it makes, the folders it gives the tool,
// what it prints, its exit code; and a kit it prepared, carried to a PC that
// never flashed, flashing there without internet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/fs_path.h"
#include "common/path.h"
#include "engine/toolchain/settings.h"
#include "launcher/job_files.h"
#include "launcher/prepare_kit.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/saved_env.h"
#include "support/source_path.h"
#include "support/temp_dir.h"
#include "support/tool_folders.h"

namespace {

namespace fs = std::filesystem;

struct Captured {
    uint32_t code = 0;
    std::string out;
};

// Runs exe with args to its end; its exit code and standard output.
Captured runCapturing(const std::string& exe, const std::vector<std::string>& args) {
    ChildProcess child;
    Captured run;
    EXPECT_FALSE(child.makePipes());
    EXPECT_FALSE(child.start(exe, args));
    auto readAll = [](PipeReader& pipe, std::string* into) {
        char buf[4096];
        for (;;) {
            Result<size_t> got = pipe.read(buf, sizeof buf);
            if (got.err || got.value == 0) return;
            if (into) into->append(buf, got.value);
        }
    };
    std::thread err(readAll, std::ref(child.stderrPipe()), nullptr);
    readAll(child.stdoutPipe(), &run.out);
    err.join();
    Result<uint32_t> rc = child.wait();
    EXPECT_FALSE(rc.err) << rc.err.text();
    run.code = rc.value;
    return run;
}

class PrepareKit : public ::testing::Test {
protected:
    TempDir root;
    SavedEnv savedLocal{"LOCALAPPDATA"}, savedXdg{"XDG_DATA_HOME"}, savedNet{"FAKE_CLI_NET"},
        savedEnvRecord{"FAKE_CLI_ENV"}, savedScript{"FAKE_CLI_SCRIPT"}, savedArgs{"FAKE_CLI_ARGS"};
};

}  // namespace

TEST_F(PrepareKit, DownloadsTheChosenCoresAndTheLibraryIntoTheKit) {
    const std::string list = boardIndexList();
    const std::vector<std::string> index = {"core", "update-index", "--additional-urls", list};
    const std::vector<std::string> esp8266 = {"core", "download", "esp8266:esp8266", "--additional-urls", list};
    const std::vector<std::string> esp32 = {"core", "download", "esp32:esp32", "--additional-urls", list};
    const std::vector<std::string> ethernet = {"lib", "download", "Ethernet"};
    struct Case {
        std::string choice;
        bool online;
        std::string script;  // sections that override the tool's model
        uint32_t code;
        std::vector<std::vector<std::string>> calls;
    };
    const std::vector<Case> cases = {
        {"esp8266", true, "", kKitReady, {index, esp8266, ethernet}},
        {"esp32", true, "", kKitReady, {index, esp32, ethernet}},
        {"all", true, "", kKitReady, {index, esp8266, esp32, ethernet}},
        // Preparing needs the internet: the index update fails and ends it.
        {"all", false, "", kKitNotReady, {index}},
        {"esp32", true, "[core download]\nerr Error downloading esp32:esp32: connection reset\nexit 1\n", kKitNotReady,
         {index, esp32}},
        {"esp33", true, "", kKitUsage, {}},
        {"", true, "", kKitUsage, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice + (c.online ? " online " : " offline ") + c.script);
        const std::string appDir = root.file("office" + std::to_string(n++));
        const std::string exe = installProgram(appDir);
        const std::string localAppData = joinPath({appDir, "AppData"});
        useLocalAppData(localAppData);
        setEnv("FAKE_CLI_NET", c.online ? "online" : "offline");
        const std::string envRecord = joinPath({appDir, "env.txt"});
        setEnv("FAKE_CLI_ENV", envRecord);
        FakeCliSetup fake(appDir, c.script);

        std::vector<std::string> args = {"--prepare-kit"};
        if (!c.choice.empty()) args.push_back(c.choice);
        Captured run = runCapturing(exe, args);
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_EQ(fake.calls(), c.calls);

        const std::string workspace = joinPath({appDir, kWorkspaceFolderName});
        const std::string kit = joinPath({workspace, "kit"});
        const std::string log = readFile(joinPath({workspace, kPrepareKitLogName})).value;
        if (c.code == kKitUsage) {
            EXPECT_NE(run.out.find("Usage: --prepare-kit esp8266|esp32|all"), std::string::npos) << run.out;
            EXPECT_FALSE(pathExists(kit));
            continue;
        }
        // Every call got the program's folders.
        const std::string sep(1, kPathSeparator);
        const std::string envLines = "== call\nARDUINO_DIRECTORIES_DATA=" + localAppData + sep + "Tallybox" + sep +
                                     "data\nARDUINO_DIRECTORIES_USER=" + localAppData + sep + "Tallybox" + sep +
                                     "user\nARDUINO_DIRECTORIES_DOWNLOADS=" + kit + "\n";
        std::string expectedEnv;
        for (size_t i = 0; i < c.calls.size(); ++i) expectedEnv += envLines;
        EXPECT_EQ(readFile(envRecord).value, expectedEnv);

        const bool ready = c.code == kKitReady;
        const bool endsReady = run.out.ends_with("ready to flash offline\n") || run.out.ends_with("ready to flash offline\r\n");
        EXPECT_EQ(endsReady, ready) << run.out;
        EXPECT_EQ(log.ends_with("ready to flash offline\r\n"), ready) << log;
        EXPECT_EQ(run.out.find("KIT NOT READY: ") != std::string::npos, !ready) << run.out;
        if (!ready) continue;
        EXPECT_NE(run.out.find("Kit: "), std::string::npos) << run.out;
        EXPECT_EQ(pathExists(joinPath({kit, "packages", "esp8266-3.1.2.zip"})), c.choice != "esp32");
        EXPECT_EQ(pathExists(joinPath({kit, "packages", "esp32-3.0.7.zip"})), c.choice != "esp8266");
        EXPECT_TRUE(pathExists(joinPath({kit, "libraries", "Ethernet-2.0.2.zip"})));
        for (const char* file : {"package_index.json", "library_index.json"})
            EXPECT_TRUE(pathExists(joinPath({kit, "index", file}))) << file;
        // Downloaded, not installed: the office PC is left as it was.
        EXPECT_FALSE(pathExists(joinPath({localAppData, "Tallybox", "data", "packages"})));
    }
}

TEST_F(PrepareKit, AKitCarriedToAPcThatNeverFlashedFlashesThereOffline) {
    const std::string office = root.file("office");
    const std::string exe = installProgram(joinPath({office, "Tally Flasher"}));
    useLocalAppData(joinPath({office, "AppData"}));
    setEnv("FAKE_CLI_NET", "online");
    setEnv("FAKE_CLI_SCRIPT", "");
    Captured prepared = runCapturing(exe, {"--prepare-kit", "all"});
    ASSERT_EQ(prepared.code, static_cast<uint32_t>(kKitReady)) << prepared.out;

    // Copied to a stick, then to the site laptop, with blanks, the program
    // folder 150 characters deep.
    std::string site = root.file("site laptop");
    while (site.size() < 150 - 14) site = joinPath({site, "Field Kits"});
    ASSERT_FALSE(makeDirs(site, 0755));
    fs::copy(fsPath(parentPath(exe)), fsPath(joinPath({site, "Tally Flasher"})), fs::copy_options::recursive);
    const std::string siteExe = joinPath({site, "Tally Flasher", appFileName()});
    useLocalAppData(joinPath({site, "AppData"}));
    setEnv("FAKE_CLI_NET", "offline");

    const FlashFiles f(parentPath(siteExe));
    for (Board board : kBoards) {
        SCOPED_TRACE(boardFacts(board).name);
        writeFrontEndFiles(f.job(board, Network::W5500, "COM3"));
        Result<uint32_t> rc = runProcess(siteExe, {"--flash-worker", f.jobPath});
        ASSERT_FALSE(rc.err) << rc.err.text();
        WorkerStatus st = readStatus(f.statusPath);
        EXPECT_EQ(st.State, "done") << st.Message << "\n" << readFile(f.logPath).value;
        EXPECT_EQ(rc.value, 0u);
    }
}

TEST_F(PrepareKit, WarnsWhenTheKitSitsInAOneDriveFolder) {
    SavedEnv savedOneDrive{"OneDrive"}, savedCommercial{"OneDriveCommercial"};
    const std::string oneDrive = root.file("OneDrive - Korva Oy");
    setEnv("OneDrive", "");
    setEnv("OneDriveCommercial", oneDrive);
    setEnv("FAKE_CLI_NET", "online");
    setEnv("FAKE_CLI_SCRIPT", "");
    struct Case {
        std::string appDir;
        bool warned;
    };
    const Case cases[] = {
        {joinPath({oneDrive, "Desktop", "Tally Flasher"}), true},
        {root.file("Tools"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appDir);
        const std::string exe = installProgram(c.appDir);
        useLocalAppData(joinPath({c.appDir, "AppData"}));
        Captured run = runCapturing(exe, {"--prepare-kit", "esp8266"});
        EXPECT_EQ(run.code, static_cast<uint32_t>(kKitReady)) << run.out;
        const std::string warning = "Warning: the kit is in the OneDrive folder " + oneDrive +
                                    ", which may keep its files online only";
        EXPECT_EQ(run.out.find(warning) != std::string::npos, c.warned) << run.out;
    }
}
