// --prepare-kit through the product's own process and the fake tool in its
// model of the real one: the calls it makes, the folders it gives the tool,
// what it prints, its exit code; the check that proves the kit from the kit
// alone; and a kit prepared on an office PC that flashed before, carried to
// a PC that never flashed, flashing both boards there without internet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "catalog.h"
#include "common/fs_path.h"
#include "common/path.h"
#include "engine/firmware/pin_table.h"
#include "engine/toolchain/settings.h"
#include "engine/toolchain/toolset.h"
#include "launcher/job_files.h"
#include "launcher/kit_check.h"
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

using Calls = std::vector<std::vector<std::string>>;

// The calls that fill the kit for boards, then those that check it in
// the scratch folder check.
Calls fillCalls(const std::vector<Board>& boards) {
    const std::string list = boardIndexList();
    Calls calls = {{"core", "update-index", "--additional-urls", list}};
    for (Board b : boards) calls.push_back({"core", "download", pinnedCoreRef(b), "--additional-urls", list});
    calls.push_back({"lib", "download", pinnedLibraryRef()});
    return calls;
}

Calls checkCalls(const std::vector<Board>& boards, const std::string& check) {
    const std::string list = boardIndexList();
    Calls calls;
    for (Board b : boards) calls.push_back({"core", "install", pinnedCoreRef(b), "--additional-urls", list});
    calls.push_back({"lib", "install", pinnedLibraryRef()});
    const std::string sketch = joinPath({check, "sketch", "Korva_Tallybox_NodeMCU"});
    for (Board b : boards)
        for (Network n : kNetworks)
            calls.push_back({"compile", "--fqbn", boardFacts(b).fqbn, "--build-path",
                             joinPath({check, "build", std::string(boardFacts(b).jobText) + "-" + networkFacts(n).jobText}),
                             sketch, "--additional-urls", list});
    return calls;
}

// The archive names a kit for boards holds, as the catalogue's indexes name
// them: the built-in tools, each pinned core with its tools, the library.
std::vector<std::string> kitArchives(const std::vector<Board>& boards) {
    std::vector<std::string> files;
    for (const FakeToolRelease& t : fakeBuiltinTools()) files.push_back(joinPath({"packages", t.archive.fileName}));
    for (Board b : boards) {
        for (const FakePlatformRelease& p : fakePlatforms()) {
            if (p.packager + ":" + p.architecture != boardFacts(b).core || p.version != pinnedCoreVersion(b)) continue;
            files.push_back(joinPath({"packages", p.archive.fileName}));
            for (const FakeToolRelease& t : p.tools) files.push_back(joinPath({"packages", t.archive.fileName}));
        }
    }
    files.push_back(joinPath({"libraries", std::string(kToolset.library) + "-" + kToolset.libraryVersion + ".zip"}));
    return files;
}

class PrepareKit : public ::testing::Test {
protected:
    TempDir root;
    SavedEnv savedLocal{"LOCALAPPDATA"}, savedXdg{"XDG_DATA_HOME"}, savedNet{"FAKE_CLI_NET"},
        savedEnvRecord{"FAKE_CLI_ENV"}, savedNames{"FAKE_CLI_ENV_NAMES"}, savedScript{"FAKE_CLI_SCRIPT"},
        savedArgs{"FAKE_CLI_ARGS"}, savedQuarantine{"FAKE_CLI_QUARANTINE"}, savedProgramData{"ProgramData"};
};

}  // namespace

TEST_F(PrepareKit, FillsTheKitInFoldersOfItsOwnAndProvesItWithoutInternet) {
    const std::vector<Board> esp8266 = {Board::Esp8266}, esp32 = {Board::Esp32}, all = {Board::Esp8266, Board::Esp32};
    const FakePlatformRelease* pinned32 = nullptr;
    for (const FakePlatformRelease& p : fakePlatforms())
        if (p.architecture == "esp32" && p.version == pinnedCoreVersion(Board::Esp32)) pinned32 = &p;
    ASSERT_TRUE(pinned32);
    const std::string compiler = pinned32->tools[0].archive.fileName;
    const std::string ctags = fakeBuiltinTools()[0].archive.fileName;
    struct Case {
        std::string choice;
        bool online;
        std::string script;      // sections that override the tool's model
        std::string quarantine;  // the archive a virus scanner takes from the kit
        uint32_t code;
        std::vector<Board> boards;  // whose calls are made
        bool checked;               // the check ran (as far as its first failure)
        std::vector<std::string> named;  // in what the run prints
    };
    const std::vector<Case> cases = {
        {"esp8266", true, "", "", kKitReady, esp8266, true, {}},
        {"esp32", true, "", "", kKitReady, esp32, true, {}},
        {"all", true, "", "", kKitReady, all, true, {}},
        // Preparing needs the internet: the index update fails and ends it.
        {"all", false, "", "", kKitNotReady, {}, false, {"Updating board index failed: Some indexes could not be updated."}},
        {"esp32", true, "[core download]\nerr Error downloading esp32:esp32: connection reset\nexit 1\n", "",
         kKitNotReady, esp32, false, {"Downloading ESP32 core failed: Error downloading esp32:esp32: connection reset"}},
        // One archive left out of the kit: the check names the step and it.
        {"all", true, "", compiler, kKitUnproved, all, true,
         {"Kit check: installing the ESP32 core failed", "(the kit lacks " + compiler + ")"}},
        {"esp8266", true, "", ctags, kKitUnproved, esp8266, true,
         {"Kit check: installing the ESP8266 core failed: Error initializing instance", "(the kit lacks " + ctags + ")"}},
        {"esp33", true, "", "", kKitUsage, {}, false, {"Usage: --prepare-kit esp8266|esp32|all"}},
        {"", true, "", "", kKitUsage, {}, false, {"Usage: --prepare-kit esp8266|esp32|all"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice + (c.online ? " online " : " offline ") + c.script + c.quarantine);
        const std::string appDir = root.file("office" + std::to_string(n++));
        const std::string exe = installProgram(appDir);
        const std::string localAppData = joinPath({appDir, "AppData"});
        useLocalAppData(localAppData);
        setEnv("FAKE_CLI_NET", c.online ? "online" : "offline");
        setEnv("FAKE_CLI_QUARANTINE", c.quarantine);
        const std::string envRecord = joinPath({appDir, "env.txt"});
        setEnv("FAKE_CLI_ENV", envRecord);
        setEnv("FAKE_CLI_ENV_NAMES", "ARDUINO_DIRECTORIES_DATA,ARDUINO_DIRECTORIES_DOWNLOADS,ARDUINO_NETWORK_PROXY");
        FakeCliSetup fake(appDir, c.script);

        std::vector<std::string> args = {"--prepare-kit"};
        if (!c.choice.empty()) args.push_back(c.choice);
        Captured run = runCapturing(exe, args);
        EXPECT_EQ(run.code, c.code) << run.out;
        for (const std::string& part : c.named) EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;

        const std::string own = joinPath({localAppData, "Tallybox"});
        const std::string fill = joinPath({own, "kit-fill"}), check = joinPath({own, "kit-check"});
        const std::string workspace = joinPath({appDir, kWorkspaceFolderName});
        const std::string kit = joinPath({workspace, "kit"});
        if (c.code == kKitUsage) {
            EXPECT_TRUE(fake.calls().empty());
            EXPECT_FALSE(pathExists(kit));
            continue;
        }
        Calls expected = fillCalls(c.boards);
        if (!c.online) expected.resize(1);
        if (!c.script.empty()) expected.resize(2);
        const Calls checking = checkCalls(c.boards, check);
        if (c.checked) expected.insert(expected.end(), checking.begin(), checking.end());
        const Calls calls = fake.calls();
        if (c.code == kKitUnproved) {
            // The check stops at its first failure.
            ASSERT_LT(calls.size(), expected.size());
            expected.resize(calls.size());
        }
        EXPECT_EQ(calls, expected);

        // The fill works in fresh folders of its own, the check in others,
        // with the network cut off; both write archives only to the kit.
        std::string expectedEnv;
        for (size_t i = 0; i < calls.size(); ++i) {
            const bool checking = i >= fillCalls(c.boards).size();
            expectedEnv += "== call\nARDUINO_DIRECTORIES_DATA=" + joinPath({checking ? check : fill, "data"}) +
                           "\nARDUINO_DIRECTORIES_DOWNLOADS=" + kit + "\n" +
                           (checking ? std::string("ARDUINO_NETWORK_PROXY=") + kClosedProxy + "\n" : "");
        }
        EXPECT_EQ(readFile(envRecord).value, expectedEnv);

        const std::string log = readFile(joinPath({workspace, kPrepareKitLogName})).value;
        const bool ready = c.code == kKitReady;
        const bool endsReady = run.out.ends_with("ready to flash offline\n") || run.out.ends_with("ready to flash offline\r\n");
        EXPECT_EQ(endsReady, ready) << run.out;
        EXPECT_EQ(log.ends_with("ready to flash offline\r\n"), ready) << log;
        EXPECT_EQ(run.out.find("KIT NOT READY: ") != std::string::npos, !ready) << run.out;
        // The office PC's own folders are left as they were; the scratch
        // folders (the check's holds installed cores) are gone.
        EXPECT_FALSE(pathExists(joinPath({own, "data"})));
        EXPECT_FALSE(pathExists(check));
        if (!ready) continue;
        EXPECT_NE(run.out.find("Kit: "), std::string::npos) << run.out;
        EXPECT_FALSE(pathExists(fill));
        for (const std::string& archive : kitArchives(c.boards))
            EXPECT_TRUE(pathExists(joinPath({kit, archive}))) << archive;
        for (const char* file : {"package_index.json", "library_index.json"})
            EXPECT_TRUE(pathExists(joinPath({kit, "index", file}))) << file;
        // Only the pinned releases: a kit for one board holds nothing of the other.
        for (Board b : kBoards) {
            if (std::find(c.boards.begin(), c.boards.end(), b) != c.boards.end()) continue;
            const std::string other = std::string(boardFacts(b).jobText) + "-" + pinnedCoreVersion(b) + ".zip";
            EXPECT_FALSE(pathExists(joinPath({kit, "packages", other}))) << other;
        }
    }
}

TEST(KitCheck, NamesTheArchiveAToolLineCouldNotFetch) {
    const struct {
        const char* line;
        const char* archive;
    } cases[] = {
        {"Error during install: Error downloading tool esp32:esp-x32@2507: Get "
         "\"https://github.com/espressif/crosstool-NG/releases/download/x/xtensa-esp-elf-14.2.0-x86_64-w64-mingw32.zip\": "
         "proxyconnect tcp: dial tcp 127.0.0.1:9: connectex: No connection could be made",
         "xtensa-esp-elf-14.2.0-x86_64-w64-mingw32.zip"},
        {"Cannot install esp8266:python3@3.7.2-post1: testing local archive integrity: archive "
         "C:\\kit\\packages\\python3-3.7.2.post1-embed-win32v2a.zip is not valid",
         "python3-3.7.2.post1-embed-win32v2a.zip"},
        {"Get 'https://downloads.arduino.cc/tools/ctags-5.8-arduino11-pm-x86_64-w64-mingw32.tar.bz2': EOF",
         "ctags-5.8-arduino11-pm-x86_64-w64-mingw32.tar.bz2"},
        {"Error during build: exit status 1", ""},
        {"see archive.zipper for details", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(archiveNamedIn(c.line), c.archive) << c.line;
}

TEST_F(PrepareKit, AKitFromAUsedOfficePcFlashesBothBoardsOnAPcThatNeverFlashedOffline) {
    // The office PC flashed both boards before: its data folder has the
    // built-in tools, the cores and the library.
    const std::string office = root.file("office");
    const std::string exe = installProgram(joinPath({office, "Tally Flasher"}));
    useLocalAppData(joinPath({office, "AppData"}));
    setEnv("FAKE_CLI_NET", "online");
    setEnv("FAKE_CLI_SCRIPT", "");
    const FlashFiles officeFiles(parentPath(exe));
    for (Board board : kBoards) {
        writeFrontEndFiles(officeFiles.job(board, Network::W5500, "COM3"));
        ASSERT_EQ(runProcess(exe, {"--flash-worker", officeFiles.jobPath}).value, 0u)
            << readFile(officeFiles.logPath).value;
    }
    ASSERT_TRUE(pathExists(joinPath({office, "AppData", "Tallybox", "data", "packages", "builtin"})));
    // Its kit as it stands would lack the built-in tools' archives.
    fs::remove_all(fsPath(joinPath({officeFiles.workspace, "kit"})));

    Captured prepared = runCapturing(exe, {"--prepare-kit", "all"});
    ASSERT_EQ(prepared.code, static_cast<uint32_t>(kKitReady)) << prepared.out;

    // Copied to a stick, then to the site laptop, with blanks, the program
    // folder 150 characters deep. The laptop's user folder has a blank too,
    // so the tool works below the shared program data folder there.
    std::string site = root.file("site laptop");
    while (site.size() < 150 - 14) site = joinPath({site, "Field Kits"});
    ASSERT_FALSE(makeDirs(site, 0755));
    fs::copy(fsPath(parentPath(exe)), fsPath(joinPath({site, "Tally Flasher"})), fs::copy_options::recursive);
    const std::string siteExe = joinPath({site, "Tally Flasher", appFileName()});
    useLocalAppData(joinPath({site, "App Data"}));
    setEnv("ProgramData", root.file("ProgramData"));
    setEnv("FAKE_CLI_NET", "offline");

    const FlashFiles f(parentPath(siteExe));
    for (Board board : kBoards) {
        for (Network network : kNetworks) {
            SCOPED_TRACE(std::string(boardFacts(board).name) + " " + networkFacts(network).jobText);
            writeFrontEndFiles(f.job(board, network, "COM3"));
            Result<uint32_t> rc = runProcess(siteExe, {"--flash-worker", f.jobPath});
            ASSERT_FALSE(rc.err) << rc.err.text();
            WorkerStatus st = readStatus(f.statusPath);
            EXPECT_EQ(st.State, "done") << st.Message << "\n" << readFile(f.logPath).value;
            EXPECT_EQ(rc.value, 0u);
        }
    }
#ifndef _WIN32
    // Here there is no 8.3 form of the user's folder, which Windows offers first.
    EXPECT_TRUE(pathExists(root.file("ProgramData")));
#endif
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
