// Builds small zip archives in memory for the tests: stored or deflated
// entries, directory entries marked the Unix or the MS-DOS way, and a few
// deliberate faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestZipEntry {
    std::string name;
    std::string content;
    bool deflate = true;
    uint16_t madeBy = 3 << 8 | 20;      // creator system (high byte): 3 Unix, 0 MS-DOS
    uint32_t externalAttrs = 0100644u << 16;
    uint16_t method = 0;                // 0: stored or deflated as above; else recorded as is
    bool badCrc = false;                // record a CRC-32 that does not match
};

TestZipEntry zipFile(const std::string& name, const std::string& content, bool deflate = true);
// A directory by its Unix mode only (no trailing slash unless the name has one).
TestZipEntry zipUnixDir(const std::string& name);
// A directory by its MS-DOS attribute only.
TestZipEntry zipDosDir(const std::string& name);

std::string makeZip(const std::vector<TestZipEntry>& entries);
