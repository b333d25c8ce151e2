// Flashing without internet, through the real worker process and the fake
// tool in its model of the real one (tests/fake_cli/tool_model.h): the tool
// works in the program's own folders, a failed index update is passed over
// when what the job needs is installed or in the kit, and otherwise the
// message says both what failed and why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/path.h"
#include "common/fs_path.h"
#include "engine/flash/offline_steps.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/saved_env.h"
#include "support/source_path.h"
#include "support/temp_dir.h"
#include "support/tool_folders.h"
#include "support/unit_check_expect.h"

namespace {

namespace fs = std::filesystem;


// The three folder variables each recorded call was given.
std::vector<std::vector<std::string>> recordedEnv(const std::string& path) {
    std::vector<std::vector<std::string>> calls;
    std::string text = readFile(path).value;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (line == "== call")
            calls.emplace_back();
        else if (!calls.empty())
            calls.back().push_back(line);
    }
    return calls;
}

class OfflineFlash : public ::testing::Test {
protected:
    TempDir root;
    SavedEnv savedLocal{"LOCALAPPDATA"}, savedXdg{"XDG_DATA_HOME"}, savedNet{"FAKE_CLI_NET"},
        savedEnvRecord{"FAKE_CLI_ENV"}, savedScript{"FAKE_CLI_SCRIPT"};

    void network(bool online) { setEnv("FAKE_CLI_NET", online ? "online" : "offline"); }

    // One flash by the program at exe of the defaults for the ESP32 and the
    // network, the fake tool's script (sections that override its model)
    // given; its status at the end.
    WorkerStatus flash(const std::string& exe, Network network, const std::string& script = "") {
        const FlashFiles f(parentPath(exe));
        writeFrontEndFiles(f.job(Board::Esp32, network));
        const std::string scriptPath = root.file("script.txt");
        EXPECT_FALSE(writeFile(scriptPath, script, 0644));
        setEnv("FAKE_CLI_SCRIPT", script.empty() ? "" : scriptPath);
        Result<uint32_t> rc = runProcess(exe, {"--flash-worker", f.jobPath});
        EXPECT_FALSE(rc.err) << rc.err.text();
        WorkerStatus st = readStatus(f.statusPath);
        EXPECT_EQ(static_cast<int64_t>(rc.value), st.ExitCode) << st.Message;
        lastLog = readFile(f.logPath).value;
        return st;
    }

    std::string lastLog;
};

const std::string kEsp32Missing =
    "No internet connection, and the ESP32 core is not installed on this PC: connect it once, or bring a kit (see "
    "README)";
const std::string kLibraryMissing =
    "No internet connection, and the Ethernet library is not installed on this PC: connect it once, or bring a kit "
    "(see README)";

}  // namespace

TEST_F(OfflineFlash, TheToolWorksInTheProgramsOwnShortFoldersWhereverTheProgramSits) {
    // The program folder 150 characters deep, with blanks.
    std::string appDir = root.file("Site Kits");
    while (appDir.size() < 150) appDir = joinPath({appDir, "deeper-folder"});
    const std::string exe = installProgram(appDir);
    const std::string localAppData = root.file("AppData");
    useLocalAppData(localAppData);
    network(true);
    const std::string record = root.file("env.txt");
    setEnv("FAKE_CLI_ENV", record);

    WorkerStatus st = flash(exe, Network::W5500);
    EXPECT_EQ(st.State, "done") << st.Message << "\n" << lastLog;

    const std::string sep(1, kPathSeparator);
    const std::string data = localAppData + sep + "Tallybox" + sep + "data";
    const std::string user = localAppData + sep + "Tallybox" + sep + "user";
    const std::string kit = joinPath({appDir, kWorkspaceFolderName, "kit"});
    const std::vector<std::string> expected = {"ARDUINO_DIRECTORIES_DATA=" + data, "ARDUINO_DIRECTORIES_USER=" + user,
                                               "ARDUINO_DIRECTORIES_DOWNLOADS=" + kit};
    auto calls = recordedEnv(record);
    ASSERT_EQ(calls.size(), 5u);  // index, core, library, compile, upload
    for (const auto& call : calls) EXPECT_EQ(call, expected);

    // The folders the compiler reads stay within 10 characters of the tool's
    // own default, whatever the program's depth.
    const size_t limit = (localAppData + sep + "Arduino15").size() + 10;
    EXPECT_LE(data.size(), limit);
    EXPECT_LE(user.size(), limit);
    // What the tool installed went there, and its archives into the kit
    // beside copies of the index files.
    EXPECT_TRUE(pathExists(joinPath({data, "packages", "esp32", "hardware", "esp32", "3.0.7", "platform.txt"})));
    EXPECT_TRUE(pathExists(joinPath({user, "libraries", "Ethernet", "library.properties"})));
    EXPECT_TRUE(pathExists(joinPath({kit, "packages", "esp32-3.0.7.zip"})));
    EXPECT_TRUE(pathExists(joinPath({kit, "libraries", "Ethernet-2.0.2.zip"})));
    for (const char* index : {"package_index.json", "package_esp32_index.json", "library_index.json"})
        EXPECT_EQ(readFile(joinPath({kit, "index", index})).value, readFile(joinPath({data, index})).value) << index;
}

TEST_F(OfflineFlash, OutcomeByNetworkAndWhatThisPcHas) {
    // What the PC has before the flash: the core and library installed (by
    // an earlier flash on it), only the core installed, only the program
    // folder's kit (prepared on another PC and carried here), or nothing.
    enum class Has { Installed, CoreOnly, Kit, Nothing };
    struct Case {
        const char* name;
        bool online;
        Has has;
        Network network;
        std::string message;  // "" for a flash that completes
    };
    const std::vector<Case> cases = {
        {"online, installed", true, Has::Installed, Network::WiFi, ""},
        {"online, installed, LAN", true, Has::Installed, Network::W5500, ""},
        {"online, kit", true, Has::Kit, Network::WiFi, ""},
        {"online, kit, LAN", true, Has::Kit, Network::W5500, ""},
        {"online, nothing", true, Has::Nothing, Network::WiFi, ""},
        {"online, nothing, LAN", true, Has::Nothing, Network::W5500, ""},
        {"offline, installed", false, Has::Installed, Network::WiFi, ""},
        {"offline, installed, LAN", false, Has::Installed, Network::W5500, ""},
        {"offline, core only, LAN", false, Has::CoreOnly, Network::W5500, kLibraryMissing},
        {"offline, kit", false, Has::Kit, Network::WiFi, ""},
        {"offline, kit, LAN", false, Has::Kit, Network::W5500, ""},
        {"offline, nothing", false, Has::Nothing, Network::WiFi, kEsp32Missing},
        {"offline, nothing, LAN", false, Has::Nothing, Network::W5500, kEsp32Missing},
    };
    // Each state is made once, by an online flash, and copied for each row.
    struct State {
        std::string program;       // the program folder
        std::string localAppData;  // the PC's, "" for one that never flashed
    };
    auto make = [&](Has has) {
        const std::string dir = root.file("state" + std::to_string(static_cast<int>(has)));
        State st{joinPath({dir, "Flash Station"}), ""};
        const std::string exe = installProgram(st.program);
        if (has == Has::Nothing) return st;
        useLocalAppData(joinPath({dir, "AppData"}));
        network(true);
        WorkerStatus before = flash(exe, has == Has::CoreOnly ? Network::WiFi : Network::W5500);
        EXPECT_EQ(before.State, "done") << before.Message << "\n" << lastLog;
        if (has == Has::Kit) return st;  // prepared on another PC: only the program folder travels
        st.localAppData = joinPath({dir, "AppData"});
        // Archives alone would let the tool install; these rows are about
        // what is installed.
        fs::remove_all(fsPath(joinPath({st.program, kWorkspaceFolderName, "kit"})));
        return st;
    };
    const std::vector<State> states = {make(Has::Installed), make(Has::CoreOnly), make(Has::Kit), make(Has::Nothing)};

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string caseDir = root.file("case" + std::to_string(n++));
        const State& from = states[static_cast<size_t>(c.has)];
        // The kit's program folder is carried on a stick to a path with blanks.
        const std::string program =
            joinPath({caseDir, c.has == Has::Kit ? "USB stick" : "", "Flash Station"});
        ASSERT_FALSE(makeDirs(parentPath(program), 0755));
        fs::copy(fsPath(from.program), fsPath(program), fs::copy_options::recursive);
        const std::string exe = joinPath({program, appFileName()});
        const std::string site = joinPath({caseDir, "site"});
        if (!from.localAppData.empty()) fs::copy(fsPath(from.localAppData), fsPath(site), fs::copy_options::recursive);

        useLocalAppData(site);
        network(c.online);
        WorkerStatus st = flash(exe, c.network);
        if (c.message.empty()) {
            EXPECT_EQ(st.State, "done") << st.Message << "\n" << lastLog;
            EXPECT_EQ(st.Message, doneWithoutUnit("COM7"));
        } else {
            EXPECT_EQ(st.State, "failed");
            EXPECT_EQ(st.Message, c.message) << lastLog;
            EXPECT_TRUE(lastLog.ends_with("FLASH FAILED: " + c.message + "\r\n")) << lastLog;
        }
        // Offline, the index failure is one line of the log, and the flash
        // went on past it.
        const bool passedOver = lastLog.find(std::string(kIndexNotUpdatedLine) + "\r\n") != std::string::npos;
        EXPECT_EQ(passedOver, !c.online) << lastLog;
        EXPECT_NE(lastLog.find("--- Installing board core ---"), std::string::npos) << lastLog;
        EXPECT_EQ(lastLog.find("Board index copied from the kit") != std::string::npos, c.has == Has::Kit) << lastLog;
    }
}

TEST_F(OfflineFlash, AnOfflineFlashLeavesTheKitsIndexAsItWas) {
    // The site PC flashed once, long ago: its index is older than the kit's.
    const std::string siteExe = installProgram(root.file("site program"));
    const std::string site = root.file("site");
    useLocalAppData(site);
    network(true);
    ASSERT_EQ(flash(siteExe, Network::W5500).State, "done") << lastLog;
    const std::string siteData = joinPath({site, "Tallybox", "data"});
    for (const char* index : {"package_index.json", "package_esp32_index.json", "library_index.json"}) {
        const std::string path = joinPath({siteData, index});
        ASSERT_FALSE(writeFile(path, readFile(path).value + "# an older index\n", 0644));
    }

    // A kit prepared at the office, carried to the site; offline there.
    const std::string officeExe = installProgram(root.file("office program"));
    useLocalAppData(root.file("office"));
    ASSERT_EQ(flash(officeExe, Network::W5500).State, "done") << lastLog;
    const std::string kitIndex = joinPath({parentPath(officeExe), kWorkspaceFolderName, "kit", "index"});
    std::vector<std::string> before;
    for (const char* index : {"package_index.json", "package_esp32_index.json", "library_index.json"})
        before.push_back(readFile(joinPath({kitIndex, index})).value);
    useLocalAppData(site);
    network(false);
    WorkerStatus st = flash(officeExe, Network::W5500);
    EXPECT_EQ(st.State, "done") << st.Message << "\n" << lastLog;

    std::vector<std::string> after;
    for (const char* index : {"package_index.json", "package_esp32_index.json", "library_index.json"})
        after.push_back(readFile(joinPath({kitIndex, index})).value);
    EXPECT_EQ(after, before);
}

TEST_F(OfflineFlash, AnInstallOrCompileThatWindowsRefusedAFileRunsOnceMore) {
    // As the real tool fails when a virus scanner holds the core it has just
    // unpacked, or an image the compile writes.
    const std::string exe = installProgram(root.file("Flasher"));
    useLocalAppData(root.file("AppData"));
    network(true);
    const std::string coreOnce = root.file("core-refused"), libOnce = root.file("lib-refused"),
                      compileOnce = root.file("compile-refused");
    const std::string script =
        "[core install]\nonce " + coreOnce +
        "\nerr Error during install: Cannot install platform: installing platform esp32:esp32@3.0.7: moving "
        "extracted archive to destination dir: rename C:\\\\Tallybox\\\\data\\\\packages\\\\tmp\\\\package-3521 "
        "C:\\\\Tallybox\\\\data\\\\packages\\\\esp32\\\\hardware\\\\esp32\\\\3.0.7: Access is denied.\nexit 1\n"
        "[lib install]\nonce " + libOnce + "\nerr Error installing Ethernet: unable to rename Ethernet.tmp\nexit 1\n"
        "[compile]\nonce " + compileOnce +
        "\nerr open Korva_Tallybox_NodeMCU.ino.bin: Access is denied.\nexit 1\n";
    WorkerStatus st = flash(exe, Network::W5500, script);
    EXPECT_EQ(st.State, "done") << st.Message << "\n" << lastLog;
    for (const char* label : {"Installing board core", "Installing Ethernet library", "Compiling firmware"})
        EXPECT_NE(lastLog.find(std::string(label) + ": a file was held by another program (a virus scanner?); "
                                                     "running the step once more"),
                  std::string::npos)
            << label << "\n" << lastLog;
}
