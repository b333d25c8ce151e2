/*
 * Lays out tool data and user folders under a test's directory, with just enough files to stand
 * for installed cores and libraries. The constructor points the environment at that directory and
 * creates both folders; the install methods then write into them.
 */
#include "support/tool_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/fs_path.h"
#include "common/path.h"
#include "platform/fs.h"
#include "support/fake_cli.h"

void useLocalAppData(const std::string& dir) {
    EXPECT_FALSE(makeDirs(dir, 0755)) << dir;
    setEnv("LOCALAPPDATA", dir);
    setEnv("XDG_DATA_HOME", dir);
}

ToolFoldersSetup::ToolFoldersSetup(const std::string& dir)
    : data(::toolFolders(dir, "").data), user(::toolFolders(dir, "").user) {
    useLocalAppData(dir);
    (void)makeDirs(data, 0755);
    (void)makeDirs(user, 0755);
}

// Expects core as "packager:arch": "a:b" goes to packages/a/hardware/b/<version>. Versions already
// there are removed first, so that the new one is the only one.
void ToolFoldersSetup::installCore(const std::string& core, const std::string& version) const {
    const size_t colon = core.find(':');
    const std::string arch = joinPath({data, "packages", core.substr(0, colon), "hardware", core.substr(colon + 1)});
    std::error_code ec;
    std::filesystem::remove_all(fsPath(arch), ec);
    (void)makeDirs(joinPath({arch, version}), 0755);
    (void)writeFile(joinPath({arch, version, "platform.txt"}), "name=" + core + "\nversion=" + version + "\n", 0644);
}

// Libraries have no version folder, so installing the same name again overwrites its properties
// file.
void ToolFoldersSetup::installLibrary(const std::string& name, const std::string& version) const {
    const std::string dir = joinPath({user, "libraries", name});
    (void)makeDirs(dir, 0755);
    (void)writeFile(joinPath({dir, "library.properties"}), "name=" + name + "\nversion=" + version + "\n", 0644);
}
