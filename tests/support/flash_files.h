// Where the files of one flash lie when the product runs from a folder of its
// own: the executable, its workspace beside it, and in there the tool, the
// job, its status and log, and the generated firmware header.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/path.h"
#include "launcher/job_files.h"
#include "launcher/workspace.h"
#include "support/app_process.h"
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
          header(joinPath({workspace, "firmware", "Korva_Tallybox_NodeMCU", "config_generated.h"})) {}

    std::string appDir, exe, workspace, tools, cli, logPath, statusPath, jobPath, header;
};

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
