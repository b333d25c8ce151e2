// What a firmware image is built from, and the digest that names it: the
// files of the sketch folder as unpacked (the generated configuration header
// among them), the board, and the versions of the board core and, for W5500
// builds, of the Ethernet library that the command-line tool has installed.
// Two jobs with the same digest compile to the same image.
#pragma once

#include <string>

#include "common/error.h"

// The version of the board core ("vendor:arch") installed in dataDir: the
// name of the one folder under packages/<vendor>/hardware/<arch> that holds a
// platform.txt, the layout the tool installs cores in. None, or more than
// one, is an error.
Result<std::string> installedCoreVersion(const std::string& dataDir, const std::string& core);

// The version of the library installed in userDir: the "version=" line of
// libraries/<name>/library.properties.
Result<std::string> installedLibraryVersion(const std::string& userDir, const std::string& name);

struct FirmwareInputs {
    std::string sketchDir;
    std::string fqbn;
    std::string core, coreVersion;
    std::string library, libraryVersion;  // both empty when the build uses no library
};

// The inputs as text, one line each: the sketch folder's files (every
// regular file below it, by relative path, with size and SHA-256), the
// board, the core and the library with their versions. An unreadable sketch
// folder or file is an error.
Result<std::string> firmwareRecipe(const FirmwareInputs& inputs);

// SHA-256 of the recipe, 64 lower-case hex digits.
Result<std::string> firmwareDigest(const std::string& recipe);
