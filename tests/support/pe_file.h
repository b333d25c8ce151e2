// Reads what the tests need from a Windows executable (PE32 or PE32+): the
// DLLs its import table and its delay-load table name, and its section
// names. Portable code over the file's bytes, no Windows API.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"

struct PeFile {
    std::vector<std::string> imports;       // as written, such as "KERNEL32.dll"
    std::vector<std::string> delayImports;
    std::vector<std::string> sections;      // long names resolved through the string table
};

Result<PeFile> readPeFile(const std::string& path);
