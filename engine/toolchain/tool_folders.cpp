#include "engine/toolchain/tool_folders.h"

#include "common/path.h"

ToolFolders toolFolders(const std::string& localAppData, const std::string& workDir) {
    const std::string own = joinPath({localAppData, kProgramDataFolder});
    return {joinPath({own, "data"}), joinPath({own, "user"}), joinPath({workDir, kKitFolder})};
}

std::vector<EnvVar> toolEnvironment(const ToolFolders& folders) {
    return {{"ARDUINO_DIRECTORIES_DATA", folders.data},
            {"ARDUINO_DIRECTORIES_USER", folders.user},
            {"ARDUINO_DIRECTORIES_DOWNLOADS", folders.downloads}};
}
