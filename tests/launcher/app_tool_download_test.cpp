// The product run as its own process where a flash first has to fetch the
// command-line tool from the loopback HTTPS server (support/test_server.h):
// an unpacking cut short by a killed worker, and, on Windows, what the
// executable loads: it starts without Wine's own zlib, and never loads a DLL
// planted beside it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/path.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "platform/sha256.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/payload_files.h"
#include "support/source_path.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/zip_writer.h"

namespace {

using namespace std::chrono_literals;

// Environment variables set for the children of one test and restored after.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (const auto& [name, old] : saved_) setEnv(name, old);
    }
    void set(const std::string& name, const std::string& value) {
        if (!saved_.count(name)) saved_[name] = get(name);
        setEnv(name, value);
    }
    static std::string get(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        return v ? v : "";
    }

private:
    std::map<std::string, std::string> saved_;
};

class AppToolDownload : public FlashFilesTest {
protected:
    AppToolDownload() : FlashFilesTest("Downloads") {}

    TestServer server;
    ScopedEnv env;
    std::string toolBytes;

    void SetUp() override {
        server = TestServer::fromEnv();
        if (!server.ready())
            FAIL() << "no test HTTPS server; run the tests through scripts/with-test-server.sh (make test does)";
        ASSERT_FALSE(makeDirs(appDir, 0755));
        Error err = copyExecutable(appExePath(), exe);
        ASSERT_FALSE(err) << err.text();
    }

    // Serves the fake tool, with padding bytes appended (the system loader
    // ignores them), as the tool's archive, and points the worker at it with
    // its digest pinned.
    void serveTool(size_t padding) {
        toolBytes = readFile(fakeCliPath()).value + std::string(padding, '\0');
        std::string name = fixtureName("app-tool-" + std::to_string(padding) + ".zip");
        server.publish(name, makeZip({zipFile("arduino-cli.exe", toolBytes), zipFile("LICENSE.txt", "license")}));
        Result<std::string> digest = sha256File(joinPath({server.dir, name}));
        ASSERT_FALSE(digest.err) << digest.err.text();
        env.set("TALLYBOX_CLI_URL", server.url + "/files/" + name);
        env.set("TALLYBOX_CLI_SHA256", digest.value);
    }

    // The workspace as the front end leaves it before starting a worker; no
    // tool yet.
    void prepareJob() { writeFrontEndFiles(job()); }

    // A worker run that fetches the tool and flashes with it. On Linux the
    // tool is unpacked like any file, without the right to run it, so there
    // the run is followed only as far as a whole tool in place.
    void expectFlashWithDownload(const FakeCliSetup& fake) {
        Result<uint32_t> rc = runProcess(exe, {"--flash-worker", jobPath});
        ASSERT_FALSE(rc.err) << rc.err.text();
        std::string log = readFile(logPath).value;
        EXPECT_NE(log.find("\r\nExtracted: arduino-cli.exe\r\n"), std::string::npos) << log;
        EXPECT_TRUE(readFile(cli).value == toolBytes);
#ifdef _WIN32
        EXPECT_EQ(rc.value, 0u) << log;
        EXPECT_EQ(readStatus(statusPath).State, "done");
        EXPECT_EQ(fake.calls().size(), 4u);
#else
        (void)fake;
#endif
    }

    // A front-end start, watched until it has written its two icons and then
    // ended (a start with its window keeps running).
    void expectFrontEndStart() {
        std::vector<std::pair<std::string, std::string>> icons;
        for (const char* icon : {"assets/korva.ico", "assets/favicon.ico"})
            icons.emplace_back(joinPath({workspace, icon}), readFile(shippedFile(icon)).value);
        RunningProcess app;
        ASSERT_FALSE(app.start(exe, {}));
        bool written = waitUntil(
            [&] {
                for (const auto& [path, bytes] : icons)
                    if (readFile(path).value != bytes) return false;
                return true;
            },
            60s);
        (void)app.terminate();
        (void)app.wait();
        EXPECT_TRUE(written) << "the front end did not write its icons";
    }
};

TEST_F(AppToolDownload, UnpackingCutShortIsRedoneByTheNextFlash) {
    // Large enough that writing and flushing the tool takes a good while.
    serveTool(64 << 20);
    FakeCliSetup fake(root.path(), "[*]\nexit 0\n");
    prepareJob();
    const std::string partial = cli + ".unpacking";
    {
        RunningProcess worker;
        ASSERT_FALSE(worker.start(exe, {"--flash-worker", jobPath}));
        waitUntil(
            [&] {
                std::string state = readStatus(statusPath).State;
                return pathExists(partial) || pathExists(cli) || state == "done" || state == "failed";
            },
            300s);
        (void)worker.terminate();
        (void)worker.wait();
    }
    ASSERT_FALSE(pathExists(cli)) << "the tool's name was written before the tool was whole";
    ASSERT_TRUE(pathExists(partial)) << "the worker was not stopped while unpacking the tool";
    EXPECT_TRUE(fake.calls().empty());

    expectFlashWithDownload(fake);
    EXPECT_FALSE(pathExists(partial));
}

#ifdef _WIN32

// Wine's choice between its own copy of a DLL and another one, for the
// programs of the given file names, in the registry of the Wine prefix
// (HKCU\Software\Wine\AppDefaults\<program>\DllOverrides), taken back
// with the object. Wine reads WINEDLLOVERRIDES, the other way to say it, from
// the Linux environment the test program started with, which a Windows
// program cannot change for its children. On Windows the keys mean nothing.
class WineDllOverrides {
public:
    // order: "native,builtin" prefers a DLL found on the search path to
    // Wine's own, "" disables the DLL.
    WineDllOverrides(const std::vector<std::string>& programs, const std::vector<std::string>& dlls,
                     const std::string& order) {
        for (const std::string& program : programs) {
            std::wstring key = L"Software\\Wine\\AppDefaults\\" + wide(program);
            keys_.push_back(key);
            HKEY h = nullptr;
            key += L"\\DllOverrides";
            if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
                ERROR_SUCCESS) {
                ADD_FAILURE() << "cannot create " << program << "'s DllOverrides key";
                continue;
            }
            std::wstring value = wide(order);
            for (const std::string& dll : dlls)
                RegSetValueExW(h, wide(dll).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(h);
        }
    }
    ~WineDllOverrides() {
        for (const std::wstring& key : keys_) RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    }

private:
    static std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
    std::vector<std::wstring> keys_;
};

// The planted DLLs and the program that loads DLLs by name alone, built
// beside the test executable.
std::string plantedDir() { return joinPath({parentPath(selfExePath().value), "planted"}); }

const std::vector<std::string> kPlantedDlls = {"bcrypt.dll", "winhttp.dll", "zlib1.dll"};
const std::vector<std::string> kPlantedNames = {"bcrypt", "winhttp", "zlib1"};

// Wine's system folder holds a zlib1.dll; no Windows does. Wine's own
// user32.dll and winhttp.dll need it, so here the worker finds the tool in
// place instead of downloading it (the next test downloads).
TEST_F(AppToolDownload, RunsWithoutWinesZlib) {
    WineDllOverrides noZlib({appFileName(), "load_by_name.exe"}, {"zlib1"}, "");
    std::string loader = joinPath({appDir, "load_by_name.exe"});
    ASSERT_FALSE(copyExecutable(joinPath({plantedDir(), "load_by_name.exe"}), loader));
    Result<uint32_t> loads = runProcess(loader, {"zlib1.dll"});
    ASSERT_FALSE(loads.err) << loads.err.text();
    ASSERT_EQ(loads.value, 1u) << "zlib1.dll could still be loaded";

    expectFrontEndStart();

    FakeCliSetup fake(root.path(), "[*]\nexit 0\n");
    prepareJob();
    ASSERT_FALSE(makeDirs(parentPath(cli), 0755));
    ASSERT_FALSE(copyExecutable(fakeCliPath(), cli));
    Result<uint32_t> rc = runProcess(exe, {"--flash-worker", jobPath});
    ASSERT_FALSE(rc.err) << rc.err.text();
    EXPECT_EQ(rc.value, 0u) << readFile(logPath).value;
    EXPECT_EQ(readStatus(statusPath).State, "done");
    EXPECT_EQ(fake.calls().size(), 4u);
}

// With Wine told to prefer a DLL beside the program to its own, as Windows
// does for a DLL that is no KnownDLL.
TEST_F(AppToolDownload, NeverLoadsADllPlantedBesideIt) {
    for (const std::string& dll : kPlantedDlls)
        ASSERT_FALSE(copyExecutable(joinPath({plantedDir(), dll}), joinPath({appDir, dll})));
    std::string loader = joinPath({appDir, "load_by_name.exe"});
    ASSERT_FALSE(copyExecutable(joinPath({plantedDir(), "load_by_name.exe"}), loader));
    WineDllOverrides preferPlanted({appFileName(), "load_by_name.exe"}, kPlantedNames, "native,builtin");

    // The names of the markers the planted DLLs have left.
    auto markers = [&] {
        std::vector<std::string> found;
        for (const std::string& dll : kPlantedDlls)
            if (pathExists(joinPath({appDir, dll + ".loaded"}))) found.push_back(dll);
        return found;
    };
    // A careless program beside them does load them.
    Result<uint32_t> loads = runProcess(loader, kPlantedDlls);
    ASSERT_FALSE(loads.err) << loads.err.text();
    EXPECT_EQ(loads.value, 0u);
    ASSERT_EQ(markers(), kPlantedDlls);
    for (const std::string& dll : kPlantedDlls)
        std::filesystem::remove(std::filesystem::path(reinterpret_cast<const char8_t*>(appDir.c_str())) /
                                (dll + ".loaded"));
    ASSERT_TRUE(markers().empty());

    expectFrontEndStart();
    EXPECT_EQ(markers(), std::vector<std::string>{}) << "loaded by the front end";

    serveTool(0);
    FakeCliSetup fake(root.path(), "[*]\nexit 0\n");
    prepareJob();
    expectFlashWithDownload(fake);
    EXPECT_EQ(markers(), std::vector<std::string>{}) << "loaded by the worker";
}

#endif

}  // namespace
