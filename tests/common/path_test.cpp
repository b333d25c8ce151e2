#include <gtest/gtest.h>

#include "common/path.h"

TEST(IsPathUnder, ComparesWholeElementsWithoutRegardToCase) {
    struct Case {
        const char* path;
        const char* folder;
        bool under;
    };
    const Case cases[] = {
        {"C:\\Users\\op\\Temp\\x", "C:\\Users\\op\\Temp", true},
        {"C:\\Users\\op\\Temp", "C:\\Users\\op\\Temp\\", true},
        {"c:/users/OP/temp/x", "C:\\Users\\op\\Temp", true},
        {"C:\\Users\\op\\Temporary", "C:\\Users\\op\\Temp", false},
        {"C:\\Users\\op", "C:\\Users\\op\\Temp", false},
        {"C:\\x", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPathUnder(c.path, c.folder), c.under) << c.path << " in " << c.folder;
}
