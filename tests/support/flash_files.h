// Where the files of one flash lie when the product runs from a folder of its
// own: the executable, its workspace beside it, and in there the tool, the
// job, its status and log, and the generated firmware header.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/path.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/default_job.h"
#include "support/fake_cli.h"
#include "support/source_path.h"
#include "support/temp_dir.h"

struct FlashFiles {
    explicit FlashFiles(const std::string& appDir)
        : appDir(appDir),
          exe(joinPath({appDir, appFileName()})),
          workspace(joinPath({appDir, kWorkspaceFolderName})),
          tools(joinPath({workspace, "tools"})),
          cli(joinPath({tools, "arduino-cli.exe"})),
          logPath(joinPath({workspace, kLogFileName})),
          statusPath(joinPath({workspace, kStatusFileName})),
          jobPath(joinPath({workspace, kJobFileName})),
          sketch(joinPath({workspace, "firmware", "Korva_Tallybox_NodeMCU"})),
          header(joinPath({sketch, "config_generated.h"})) {}

    // The job the front end hands the worker of this program folder: the
    // pin table's defaults for the board and network, this workspace, its
    // log and status file.
    FlashJob job(Board board = Board::Esp8266, Network network = Network::WiFi,
                 const std::string& port = "COM7") const {
        FlashJob j = defaultJob(board, network, port);
        j.workspace = workspaceAt(workspace, "");
        j.workspace.logFile = logPath;
        j.workspace.statusFile = statusPath;
        return j;
    }

    std::string appDir, exe, workspace, tools, cli, logPath, statusPath, jobPath, sketch, header;
};

// What the front end leaves before it starts the worker: a fresh job log
// with its header, the status "starting" and the job file.
inline void writeFrontEndFiles(const FlashJob& job) {
    EXPECT_FALSE(makeDirs(job.workspace.dir, 0755));
    EXPECT_FALSE(writeLogHeader(job.workspace.logFile));
    writeStatus(job.workspace.statusFile, "starting", "Starting flash worker", 0);
    EXPECT_FALSE(writeJobFile(job));
}

// The test folder, made before the files that lie in it.
struct TestRoot {
    TempDir root;
};

// A fixture whose product runs from root/<appFolder>: the paths above as its
// own members.
class FlashFilesTest : public ::testing::Test, protected TestRoot, protected FlashFiles {
protected:
    explicit FlashFilesTest(const std::string& appFolder) : FlashFiles(root.file(appFolder)) {}
};

// A copy of the product in appDir with the fake tool already in its
// workspace, as a program folder that has flashed before; the executable.
inline std::string installProgram(const std::string& appDir) {
    const FlashFiles f(appDir);
    EXPECT_FALSE(makeDirs(f.tools, 0755));
    EXPECT_FALSE(copyExecutable(appExePath(), f.exe));
    EXPECT_FALSE(copyExecutable(fakeCliPath(), f.cli));
    return f.exe;
}
