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

#include "catalog.h"
#include "common/path.h"
#include "common/fs_path.h"
#include "engine/flash/offline_steps.h"
#include "engine/toolchain/installed_versions.h"
#include "engine/toolchain/toolset.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/saved_env.h"
#include "support/source_path.h"
#include "support/system_proxy.h"
#include "support/test_server.h"
#include "support/temp_dir.h"
#include "support/tool_folders.h"
#include "support/unit_check_expect.h"

namespace {

namespace fs = std::filesystem;


class OfflineFlash : public ::testing::Test {
protected:
    TempDir root;
    SavedEnv savedLocal{"LOCALAPPDATA"}, savedXdg{"XDG_DATA_HOME"}, savedNet{"FAKE_CLI_NET"},
        savedEnvRecord{"FAKE_CLI_ENV"}, savedScript{"FAKE_CLI_SCRIPT"};

    void network(bool online) { setEnv("FAKE_CLI_NET", online ? "online" : "offline"); }
    SavedEnv savedHttpsProxy{"https_proxy"};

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
    auto calls = recordedCalls(record);
    ASSERT_EQ(calls.size(), 5u);  // index, core, library, compile, upload
    for (const auto& call : calls) EXPECT_EQ(call, expected);

    // The folders the compiler reads stay within 10 characters of the tool's
    // own default, whatever the program's depth.
    const size_t limit = (localAppData + sep + "Arduino15").size() + 10;
    EXPECT_LE(data.size(), limit);
    EXPECT_LE(user.size(), limit);
    // What the tool installed went there, and its archives into the kit
    // beside copies of the index files.
    EXPECT_TRUE(pathExists(joinPath({data, "packages", "esp32", "hardware", "esp32", "3.3.0", "platform.txt"})));
    EXPECT_TRUE(pathExists(joinPath({user, "libraries", "Ethernet", "library.properties"})));
    EXPECT_TRUE(pathExists(joinPath({kit, "packages", "esp32-3.3.0.zip"})));
    EXPECT_TRUE(pathExists(joinPath({kit, "libraries", "Ethernet-2.0.2.zip"})));
    for (const char* index : {"package_index.json", "package_esp32_index.json", "library_index.json"})
        EXPECT_EQ(readFile(joinPath({kit, "index", index})).value, readFile(joinPath({data, index})).value) << index;
}

TEST_F(OfflineFlash, OutcomeByWhatThePcHasAndTheNetwork) {
    // What the site PC has before an ESP32 W5500 flash. A base PC flashed an
    // ESP8266 once: it has the tool's built-in tools and today's index, which
    // lists a core newer than the pin; from there the others.
    enum class Has { Nothing, Flashed, OlderIndex, NewerIndex, OtherVersion };
    // What the program folder brings: nothing, or the kit --prepare-kit made.
    enum class Net { Online, OfflineWithKit, OfflineWithout };
    struct Case {
        const char* name;
        Has has;
        Net net;
        // "" for a flash that completes; else what the failed install means,
        // the line after the install's own failure
        std::string message;
        std::vector<std::string> logs;  // lines the log holds
    };
    const std::string pin = pinnedCoreVersion(Board::Esp32);
    const std::string hint = ": connect it once, or bring a kit (see README)";
    const std::string unreachable = "Could not reach the internet, and the ESP32 core " + pin + " is not installed on this PC" + hint;
    const std::string thisPcs = "Index for esp32:esp32 " + pin + ": this PC's package_esp32_index.json";
    const std::string replaced = "The ESP32 core installed on this PC is 3.0.7: the pinned " + pin + " replaces it";
    const std::vector<Case> cases = {
        {"never flashed, online", Has::Nothing, Net::Online, "", {thisPcs + ", updated now"}},
        {"never flashed, kit", Has::Nothing, Net::OfflineWithKit, "",
         {"Board index copied from the kit (4 files)", thisPcs + ", not updated"}},
        {"never flashed, no kit", Has::Nothing, Net::OfflineWithout, unreachable, {}},
        {"flashed before, online", Has::Flashed, Net::Online, "", {thisPcs + ", updated now"}},
        {"flashed before, kit", Has::Flashed, Net::OfflineWithKit, "", {thisPcs + ", not updated"}},
        {"flashed before, no kit", Has::Flashed, Net::OfflineWithout, "", {thisPcs + ", not updated"}},
        {"older index, online", Has::OlderIndex, Net::Online, "", {thisPcs + ", updated now"}},
        {"older index, kit", Has::OlderIndex, Net::OfflineWithKit, "",
         {"Index for esp32:esp32 " + pin + ": the kit's package_esp32_index.json, as this PC's does not list it (kept as "}},
        {"older index, no kit", Has::OlderIndex, Net::OfflineWithout,
         "The board index could not be updated (Some indexes could not be updated.), and the ESP32 core " + pin +
             " is not installed on this PC" + hint,
         {"Index for esp32:esp32 " + pin + ": this PC's package_esp32_index.json does not list it, and the kit has none"}},
        {"newer index, online", Has::NewerIndex, Net::Online, "", {}},
        {"newer index, kit", Has::NewerIndex, Net::OfflineWithKit, "", {}},
        {"newer index, no kit", Has::NewerIndex, Net::OfflineWithout, unreachable, {}},
        {"other version, online", Has::OtherVersion, Net::Online, "", {replaced}},
        {"other version, kit", Has::OtherVersion, Net::OfflineWithKit, "", {replaced}},
        {"other version, no kit", Has::OtherVersion, Net::OfflineWithout,
         "Could not reach the internet, and this PC has the ESP32 core 3.0.7, not the pinned " + pin + hint, {replaced}},
    };

    // Each PC state is made once and copied for each row; "" for none.
    const std::string base = root.file("base PC");
    const std::string baseProgram = root.file("base program");
    const std::string baseExe = installProgram(baseProgram);
    network(true);
    useLocalAppData(base);
    {
        const FlashFiles f(baseProgram);
        writeFrontEndFiles(f.job(Board::Esp8266, Network::WiFi));
        ASSERT_EQ(runProcess(baseExe, {"--flash-worker", f.jobPath}).value, 0u) << readFile(f.logPath).value;
    }
    auto make = [&](Has has) -> std::string {
        if (has == Has::Nothing) return "";
        const std::string dir = root.file("state" + std::to_string(static_cast<int>(has)));
        fs::copy(fsPath(base), fsPath(dir), fs::copy_options::recursive);
        const std::string data = joinPath({dir, "Tallybox", "data"});
        if (has == Has::OlderIndex) {
            // Fetched before the pinned releases came out.
            auto older = [](const std::string& id, const std::string& v) {
                if (id == "esp32:esp32") return v.rfind("3.0.", 0) == 0;
                return id != "Ethernet" || v != kToolset.libraryVersion;
            };
            for (const char* index : {"package_esp32_index.json", "library_index.json"})
                EXPECT_FALSE(writeFile(joinPath({data, index}), fakeIndexText(index, older), 0644));
        }
        if (has == Has::Flashed || has == Has::OtherVersion) {
            useLocalAppData(dir);
            EXPECT_EQ(flash(baseExe, Network::W5500).State, "done") << lastLog;
        }
        if (has == Has::OtherVersion) {
            const std::string hw = joinPath({data, "packages", "esp32", "hardware", "esp32"});
            fs::rename(fsPath(joinPath({hw, pinnedCoreVersion(Board::Esp32)})), fsPath(joinPath({hw, "3.0.7"})));
            EXPECT_FALSE(writeFile(joinPath({hw, "3.0.7", "platform.txt"}), "name=esp32:esp32\nversion=3.0.7\n", 0644));
        }
        fs::remove_all(fsPath(joinPath({baseProgram, kWorkspaceFolderName, "kit"})));
        return dir;
    };
    const std::vector<std::string> states = {make(Has::Nothing), make(Has::Flashed), make(Has::OlderIndex),
                                             make(Has::NewerIndex), make(Has::OtherVersion)};
    // The kit, as --prepare-kit made it at the office.
    const std::string office = root.file("office program");
    const std::string officeExe = installProgram(office);
    useLocalAppData(root.file("office"));
    setEnv("FAKE_CLI_SCRIPT", "");
    ASSERT_EQ(runProcess(officeExe, {"--prepare-kit", "esp32"}).value, 0u);

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string caseDir = root.file("case" + std::to_string(n++));
        const std::string program = joinPath({caseDir, "Flash Station"});
        std::string exe = installProgram(program);
        if (c.net == Net::OfflineWithKit)
            fs::copy(fsPath(joinPath({office, kWorkspaceFolderName, "kit"})),
                     fsPath(joinPath({program, kWorkspaceFolderName, "kit"})), fs::copy_options::recursive);
        const std::string site = joinPath({caseDir, "site"});
        const std::string& from = states[static_cast<size_t>(c.has)];
        if (!from.empty()) fs::copy(fsPath(from), fsPath(site), fs::copy_options::recursive);

        useLocalAppData(site);
        network(c.net == Net::Online);
        WorkerStatus st = flash(exe, Network::W5500);
        if (c.message.empty()) {
            EXPECT_EQ(st.State, "done") << st.Message << "\n" << lastLog;
            EXPECT_EQ(st.Message, doneWithoutUnit("COM7"));
            // The pinned releases, whatever the PC had or its index listed.
            const std::string data = joinPath({site, "Tallybox", "data"});
            EXPECT_EQ(installedCoreVersion(data, "esp32:esp32").value, pin);
            EXPECT_EQ(installedLibraryVersion(joinPath({site, "Tallybox", "user"}), kToolset.library).value,
                      kToolset.libraryVersion);
        } else {
            // The install's own failure, with the tool's line, then what it
            // means on a line of its own.
            EXPECT_EQ(st.State, "failed");
            const size_t lineEnd = st.Message.find("\r\n");
            ASSERT_NE(lineEnd, std::string::npos) << st.Message;
            const std::string toolLine = st.Message.substr(0, lineEnd);
            EXPECT_TRUE(toolLine.starts_with("Installing board core failed: Error")) << toolLine;
            if (c.has == Has::OlderIndex)
                EXPECT_NE(toolLine.find("Platform 'esp32:esp32@" + pin + "' not found"), std::string::npos) << toolLine;
            EXPECT_EQ(st.Message.substr(lineEnd + 2), c.message) << lastLog;
            EXPECT_TRUE(lastLog.ends_with("FLASH FAILED: " + st.Message + "\r\n")) << lastLog;
        }
        for (const std::string& line : c.logs) EXPECT_NE(lastLog.find(line), std::string::npos) << line << "\n" << lastLog;
        // Offline, the index failure is one line of the log quoting the
        // tool, and the flash went on past it.
        const bool passedOver = lastLog.find("\r\nThe board index could not be updated (") != std::string::npos;
        EXPECT_EQ(passedOver, c.net != Net::Online) << lastLog;
        EXPECT_NE(lastLog.find("--- Installing board core ---"), std::string::npos) << lastLog;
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
    for (const char* index : {"package_esp32_index.json", "library_index.json"}) {
        auto older = [](const std::string&, const std::string& v) { return v != "3.3.1"; };
        ASSERT_FALSE(writeFile(joinPath({siteData, index}), fakeIndexText(index, older), 0644));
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

TEST_F(OfflineFlash, BehindACompanyProxyTheToolGoesThroughTheSystemsProxy) {
    // The office reaches the internet only through its proxy, which this
    // program's own downloads find in the system's settings. The loopback
    // test server accepts connections: it stands for a live proxy.
    const TestServer server = TestServer::fromEnv();
    ASSERT_TRUE(server.ready()) << "run the tests through scripts/with-test-server.sh (make test does)";
    const std::string live = server.url.substr(server.url.find("//") + 2);
    const std::string dead = "127.0.0.1:9";
    const std::string unreachable = "Could not reach the internet, and the ESP32 core " +
                                    std::string(pinnedCoreVersion(Board::Esp32)) +
                                    " is not installed on this PC: connect it once, or bring a kit (see README)";
    struct Case {
        const char* name;
        std::string systemProxy;  // host:port, "" for none
        std::string userProxy;    // ARDUINO_NETWORK_PROXY the user set, "" for none
        std::string message;      // "" for a flash that completes
        std::string toolProxy;    // what every call of the tool gets
    };
    const std::vector<Case> cases = {
        {"no proxy set", "", "", unreachable, ""},
        {"the system's proxy", live, "", "", "http://" + live},
        {"a system proxy that does not answer", dead, "", unreachable, "http://" + dead},
        {"the user's own proxy for the tool", dead, "http://" + live, "", "http://" + live},
    };
    SavedEnv savedNames{"FAKE_CLI_ENV_NAMES"}, savedUser{"ARDUINO_NETWORK_PROXY"};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = root.file("proxy" + std::to_string(n++));
        const std::string exe = installProgram(joinPath({dir, "program"}));
        useLocalAppData(joinPath({dir, "AppData"}));
        setEnv("FAKE_CLI_NET", "proxy");
        const std::string record = joinPath({dir, "env.txt"});
        setEnv("FAKE_CLI_ENV", record);
        setEnv("FAKE_CLI_ENV_NAMES", "ARDUINO_NETWORK_PROXY");
        setEnv("ARDUINO_NETWORK_PROXY", c.userProxy);
        SystemProxySetting proxy(c.systemProxy);

        WorkerStatus st = flash(exe, Network::WiFi);
        if (c.message.empty()) {
            EXPECT_EQ(st.State, "done") << st.Message << "\n" << lastLog;
        } else {
            // The install's own failure, then what it means.
            EXPECT_TRUE(st.Message.starts_with("Installing board core failed: Error")) << st.Message;
            EXPECT_TRUE(st.Message.ends_with("\r\n" + c.message)) << lastLog;
        }
        const auto calls = recordedCalls(record);
        ASSERT_FALSE(calls.empty());
        for (const auto& call : calls)
            EXPECT_EQ(call, c.toolProxy.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{"ARDUINO_NETWORK_PROXY=" + c.toolProxy});
        const bool said = lastLog.find("The tool goes through this PC's proxy http://" + c.systemProxy + "\r\n") !=
                          std::string::npos;
        EXPECT_EQ(said, !c.systemProxy.empty() && c.userProxy.empty()) << lastLog;
    }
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
