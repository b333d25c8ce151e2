#include "engine/toolchain/tool_folders.h"

#include "common/path.h"
#include "platform/fs.h"

ToolFolders toolFolders(const std::string& localAppData, const std::string& workDir) {
    const std::string own = joinPath({localAppData, kProgramDataFolder});
    return {joinPath({own, "data"}), joinPath({own, "user"}), joinPath({workDir, kKitFolder})};
}

ToolFolders defaultToolFolders(const std::string& workDir) { return toolFolders(localAppDataDir(), workDir); }

std::vector<EnvVar> toolEnvironment(const ToolFolders& folders) {
    return {{"ARDUINO_DIRECTORIES_DATA", folders.data},
            {"ARDUINO_DIRECTORIES_USER", folders.user},
            {"ARDUINO_DIRECTORIES_DOWNLOADS", folders.downloads}};
}
