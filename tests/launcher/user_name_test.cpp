// A technician called Jürgen Ölmann: his local application data and his
// temporary folder hold accented letters and a blank, which the ESP
// compilers cannot take. The product, run as its own process with the fake
// tool (which fails a compile on such paths as the real toolchains do),
// must give the tool only folders below an ASCII root and still flash. On
// Windows (under Wine) the folders lie in C:\users\Jürgen Ölmann, as on his
// laptop; elsewhere in a test folder of that name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/path.h"
#include "engine/toolchain/tool_folders.h"
#include "launcher/job_files.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/fake_cli.h"
#include "support/flash_files.h"
#include "support/saved_env.h"
#include "support/temp_dir.h"

namespace {

// "Jürgen Ölmann" in UTF-8.
const std::string kUser = "J\xc3\xbcrgen \xc3\x96lmann";

class UserName : public ::testing::Test {
protected:
    TempDir root;
    SavedEnv savedLocal{"LOCALAPPDATA"}, savedXdg{"XDG_DATA_HOME"}, savedTemp{"TEMP"}, savedTmp{"TMP"},
        savedTmpDir{"TMPDIR"}, savedProgramData{"ProgramData"}, savedNet{"FAKE_CLI_NET"}, savedEnv{"FAKE_CLI_ENV"},
        savedNames{"FAKE_CLI_ENV_NAMES"}, savedScript{"FAKE_CLI_SCRIPT"}, savedArgs{"FAKE_CLI_ARGS"};

    // His profile folder: C:\users\Jürgen Ölmann under Wine, else in root.
    std::string profile() {
#ifdef _WIN32
        return joinPath({"C:\\users", kUser});
#else
        return root.file(kUser);
#endif
    }
};

}  // namespace

TEST_F(UserName, EveryFolderTheToolIsGivenIsAsciiWithoutBlanksAndTheFlashCompletes) {
    const std::string home = profile();
    const std::string local = joinPath({home, "AppData", "Local"});
    const std::string temp = joinPath({local, "Temp"});
    ASSERT_FALSE(makeDirs(temp, 0755));
    setEnv("LOCALAPPDATA", local);
    setEnv("XDG_DATA_HOME", local);
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) setEnv(name, temp);
    setEnv("ProgramData", root.file("ProgramData"));  // Windows has its own
    setEnv("FAKE_CLI_NET", "online");
    setEnv("FAKE_CLI_ENV_NAMES",
           "ARDUINO_DIRECTORIES_DATA,ARDUINO_DIRECTORIES_USER,ARDUINO_BUILD_CACHE_PATH,TEMP,TMP");

    // The program in a folder of its own, and on his desktop, where the
    // workspace itself holds his name.
    struct Case {
        const char* name;
        std::string appDir;
        bool programIsAscii;
    };
    const std::vector<Case> cases = {
        {"program in C:\\Tallybox", root.file("Tallybox"), true},
        {"program on his desktop", joinPath({home, "Desktop", "Tally Flasher"}), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string exe = installProgram(c.appDir);
        const std::string envRecord = root.file("env" + std::to_string(n++) + ".txt");
        setEnv("FAKE_CLI_ENV", envRecord);
        FakeCliSetup fake(root.path(), "");
        const FlashFiles f(c.appDir);
        for (Board board : kBoards) {
            SCOPED_TRACE(boardFacts(board).name);
            writeFrontEndFiles(f.job(board, Network::W5500));
            ASSERT_FALSE(writeFile(envRecord, "", 0644));
            Result<uint32_t> rc = runProcess(exe, {"--flash-worker", f.jobPath});
            ASSERT_FALSE(rc.err) << rc.err.text();
            const std::string log = readFile(f.logPath).value;
            const WorkerStatus st = readStatus(f.statusPath);
            EXPECT_EQ(st.State, "done") << st.Message << "\n" << log;
            EXPECT_NE(log.find("\r\nThe tool works in "), std::string::npos) << log;

            // Every folder of the tool's environment, in every call.
            const auto calls = recordedCalls(envRecord);
            ASSERT_FALSE(calls.empty());
            for (const auto& call : calls) {
                EXPECT_EQ(call.size(), 5u);  // all of them set, from the root
                for (const std::string& line : call) {
                    EXPECT_FALSE(pathNeedsAsciiRoot(line.substr(line.find('=') + 1))) << line;
                }
            }
        }
        // Every argument: the sketch the compile reads and its build folder
        // are below the root; with an ASCII program folder the rest is ASCII
        // too. The tool itself, its kit and the kept images lie in the
        // program's folder: only the tool and the uploader read those, not
        // the compilers.
        const auto args = fake.calls();
        ASSERT_FALSE(args.empty());
        for (const auto& call : args) {
            for (size_t i = 0; i < call.size(); ++i) {
                const std::string& arg = call[i];
                const bool inProgram = arg.find(c.appDir) == 0;
                if (c.programIsAscii || !inProgram) {
                    EXPECT_FALSE(pathNeedsAsciiRoot(arg)) << arg;
                }
                const bool compiled = i + 1 < call.size() && (call[i + 1] == "--additional-urls" || call[i] == "--build-path");
                if ((call[0] == "compile" || call[0] == "upload") && compiled) {
                    const std::string& path = call[i] == "--build-path" ? call[i + 1] : arg;
                    EXPECT_NE(path.find(kProgramDataFolder), std::string::npos) << path;
                    EXPECT_FALSE(pathNeedsAsciiRoot(path)) << path;
                }
            }
        }
    }
}
