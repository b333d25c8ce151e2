// Console output of the virtual unit kept in tests/fixtures/unit-console
// (its README says how each file was recorded).
#pragma once

#include <string>

#include "platform/fs.h"
#include "support/source_path.h"

inline std::string unitConsole(const std::string& name) {
    return readFile(sourcePath("tests/fixtures/unit-console/" + name)).value;
}
