// The Windows program copied, with its workspace folder and the tool in it,
// into a folder that cannot be written (a write-protected stick, Program
// Files), run as the flash worker under Wine: the flash completes in the
// workspace in the user's local application data, with the tool it carried.
//
// Runs on the Linux side, as it must make the folder read-only for real (a
// read-only bind mount in a private mount namespace: under Wine as root,
// permission bits stop nothing), and starts Wine inside that namespace with
// a prefix of its own, so that the Wine server, which opens the files, is in
// there too. Needs the Windows tree (TALLY_WINDOWS_TREE, which make test
// sets; else the tree beside this one).
#ifndef _WIN32

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/default_job.h"
#include "support/private_mounts.h"
#include "support/saved_env.h"
#include "support/source_path.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::string windowsTree() {
    if (const char* t = std::getenv("TALLY_WINDOWS_TREE"); t && *t) return t;
    return buildTreePath("../windows");
}

// The Windows executable's name, as the Windows tree's product.env gives it.
std::string windowsExeName(const std::string& tree) {
    for (const std::string& line : splitLines(readFile(joinPath({tree, "product.env"})).value))
        if (line.rfind("TALLY_EXE=", 0) == 0) return line.substr(10);
    return "";
}

// A Linux path as Wine names it.
std::string onZ(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

std::string winJoin(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "\\") + p;
    return out;
}

// Runs a Wine program (wine, wineboot, wineserver) to its end.
uint32_t runWine(const std::string& program, const std::vector<std::string>& args,
                 std::chrono::milliseconds limit = 180s) {
    RunningProcess p;
    Error err = p.start("/usr/bin/" + program, args);
    EXPECT_FALSE(err) << program << ": " << err.text();
    if (err) return 255;
    bool hung = false;
    Result<uint32_t> rc = p.waitAtMost(limit, hung);
    EXPECT_FALSE(hung) << program << " hung";
    return rc.err ? 255 : rc.value;
}

}  // namespace

TEST(ReadOnlyProgramFolder, TheFlashCompletesInTheFallbackWorkspace) {
    const std::string tree = windowsTree();
    const std::string exeName = windowsExeName(tree);
    const std::string winExe = joinPath({tree, exeName});
    const std::string winCli = joinPath({tree, "tests", "arduino-cli.exe"});
    if (exeName.empty() || !pathExists(winExe) || !pathExists(winCli) || !pathExists("/usr/bin/wine"))
        GTEST_SKIP() << "needs Wine and the Windows tree (" << winExe << ")";

    TempDir tmp;
    // The stick: the program with its workspace folder and the tool in it.
    const std::string stick = tmp.file("Stick");
    const std::string program = joinPath({stick, "Tally Flasher"});
    const std::string carriedTools = joinPath({program, kWorkspaceFolderName, "tools"});
    ASSERT_FALSE(makeDirs(carriedTools, 0755));
    ASSERT_FALSE(copyExecutable(winExe, joinPath({program, exeName})));
    ASSERT_FALSE(copyExecutable(winCli, joinPath({carriedTools, "arduino-cli.exe"})));
    ReadOnlyFolder readOnly;
    if (Error err = readOnly.makeReadOnly(stick)) GTEST_SKIP() << err.text();
    ASSERT_TRUE(writeFile(joinPath({program, "probe"}), "x", 0644)) << "the folder is still writable";

    // Wine with a prefix of this test's own, its server started in here.
    SavedEnv prefixVar{"WINEPREFIX"}, debugVar{"WINEDEBUG"}, overridesVar{"WINEDLLOVERRIDES"}, flashedVar{"FAKE_CLI_FLASHED"};
    const std::string prefix = buildTreePath("wine-prefix-read-only");
    setEnv("WINEPREFIX", prefix);
    setEnv("WINEDEBUG", "-all");
    setEnv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d");
    (void)runWine("wineserver", {"-k"});  // one left by an earlier run, outside this namespace
    if (!pathExists(joinPath({prefix, "system.reg"}))) {
        ASSERT_EQ(runWine("wineboot", {"-i"}), 0u);
        (void)runWine("wineserver", {"-w"});
    }

    // The job as the front end leaves it in the fallback workspace.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string local = joinPath({prefix, "drive_c", "users", user->pw_name, "AppData", "Local"});
    const std::string fallback = joinPath({local, "Tallybox", kWorkspaceFolderName});
    const std::string winFallback =
        winJoin({"C:", "users", user->pw_name, "AppData", "Local", "Tallybox", kWorkspaceFolderName});
    (void)removeTree(fallback);
    FlashJob job = defaultJob(Board::Esp8266);
    job.workspace = workspaceAt(winFallback, "");
    FlashConfig cfg = configFromJob(job);
    ASSERT_FALSE(makeDirs(fallback, 0755));
    ASSERT_FALSE(writeFile(joinPath({fallback, kJobFileName}), encodeFlashConfig(cfg), 0644));
    ASSERT_FALSE(writeFile(joinPath({fallback, kLogFileName}), std::string(kLogHeader), 0644));
    const std::string flashed = tmp.file("flashed.bin");
    setEnv("FAKE_CLI_FLASHED", onZ(flashed));

    const uint32_t rc = runWine("wine", {onZ(joinPath({program, exeName})), "--flash-worker",
                                         winJoin({winFallback, kJobFileName})});
    (void)runWine("wineserver", {"-k"});

    const std::string log = readFile(joinPath({fallback, kLogFileName})).value;
    EXPECT_EQ(rc, 0u) << log;
    EXPECT_EQ(readStatus(joinPath({fallback, kStatusFileName})).State, "done") << log;
    // Where and why, at the head of the worker's lines.
    const std::string notice = "Workspace: " + winFallback + " (the program's folder " +
                               onZ(program) + " cannot be written (";
    EXPECT_NE(log.find(std::string(kLogHeader) + notice), std::string::npos) << log;
    EXPECT_NE(log.find(".write-test-"), std::string::npos) << log;  // the probe's error, as Wine words it
    EXPECT_NE(log.find("denied"), std::string::npos) << log;
    EXPECT_NE(log.find("Arduino CLI found: " + onZ(joinPath({carriedTools, "arduino-cli.exe"}))), std::string::npos)
        << log;
    EXPECT_NE(log.find("FLASH COMPLETE"), std::string::npos) << log;
    // The sketch and its header were written there, and built and uploaded.
    EXPECT_TRUE(pathExists(joinPath({fallback, "firmware", "Korva_Tallybox_NodeMCU", "Korva_Tallybox_NodeMCU.ino"})));
    const std::string header = readFile(joinPath({fallback, "firmware", "Korva_Tallybox_NodeMCU", "config_generated.h"})).value;
    EXPECT_NE(header.find("KORVA_"), std::string::npos);
    EXPECT_NE(readFile(flashed).value.find(header), std::string::npos);
}

#endif
