// The fuzz targets as the replay test sees them: each target's entry point,
// renamed after the target, in a table generated from the list in
// tests/fuzz/CMakeLists.txt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzTargetEntry {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const std::vector<FuzzTargetEntry> kFuzzTargets;
