#include <gtest/gtest.h>

#include <string>

#include "common/long_path.h"

TEST(ExtendedLengthPath, PrefixesAbsolutePathsAndMakesThemWhole) {
    struct Case {
        const char* given;
        const char* want;
    };
    const Case cases[] = {
        // Drive paths.
        {"C:\\Users\\op\\Flasher", "\\\\?\\C:\\Users\\op\\Flasher"},
        {"C:\\", "\\\\?\\C:\\"},
        {"d:/tally/kit/", "\\\\?\\d:\\tally\\kit"},
        {"C:\\a\\\\b\\.\\c", "\\\\?\\C:\\a\\b\\c"},
        {"C:\\a\\b\\..\\c", "\\\\?\\C:\\a\\c"},
        {"C:\\..\\..\\a", "\\\\?\\C:\\a"},  // ".." never takes the drive away
        {"C:\\J\xc3\xbcrgen \xc3\x96lmann\\Desktop", "\\\\?\\C:\\J\xc3\xbcrgen \xc3\x96lmann\\Desktop"},
        // Shares.
        {"\\\\depot\\share\\Flash Tools\\x.exe", "\\\\?\\UNC\\depot\\share\\Flash Tools\\x.exe"},
        {"\\\\depot\\share", "\\\\?\\UNC\\depot\\share"},
        {"//depot/share/a/../b", "\\\\?\\UNC\\depot\\share\\b"},
        {"\\\\depot\\share\\..\\..\\x", "\\\\?\\UNC\\depot\\share\\x"},  // nor the share
        // Left as they are.
        {"\\\\?\\C:\\already\\long", "\\\\?\\C:\\already\\long"},
        {"\\\\?\\UNC\\depot\\share", "\\\\?\\UNC\\depot\\share"},
        {"\\\\.\\COM12", "\\\\.\\COM12"},
        {"\\\\depot", "\\\\depot"},  // no share named
        {"relative\\file.txt", "relative\\file.txt"},
        {"C:drive-relative", "C:drive-relative"},
        {"\\root-relative", "\\root-relative"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(extendedLengthPath(c.given), c.want) << c.given;
}

TEST(Utf16Length, CountsWhatWindowsCounts) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("C:\\Tools"), 8u);
    EXPECT_EQ(utf16Length("J\xc3\xbcrgen"), 6u);          // two-byte letter: one unit
    EXPECT_EQ(utf16Length("\xe2\x82\xac"), 1u);           // the euro sign: three bytes, one unit
    EXPECT_EQ(utf16Length("\xf0\x9f\x98\x80 x"), 4u);     // outside the BMP: a surrogate pair
}
