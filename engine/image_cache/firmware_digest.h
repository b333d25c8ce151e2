// What a firmware image is built from, and the digest that names it: the
// files of the sketch folder as unpacked (the generated configuration header
// among them), the board, and the versions of the command-line tool, of the
// board core and, for W5500 builds, of the Ethernet library that the tool
// has installed.
// Two jobs with the same digest compile to the same image.
#pragma once

#include <string>

#include "common/error.h"
#include "engine/toolchain/installed_versions.h"

struct FirmwareInputs {
    std::string sketchDir;
    std::string fqbn;
    std::string core, coreVersion;
    std::string library, libraryVersion;  // both empty when the build uses no library
    std::string cliVersion;               // the command-line tool's
};

// The inputs as text, one line each: the sketch folder's files (every
// regular file below it, by relative path, with size and SHA-256), the
// board, the command-line tool, the core and the library with their
// versions. An unreadable sketch
// folder or file is an error.
Result<std::string> firmwareRecipe(const FirmwareInputs& inputs);

// SHA-256 of the recipe, 64 lower-case hex digits.
Result<std::string> firmwareDigest(const std::string& recipe);
