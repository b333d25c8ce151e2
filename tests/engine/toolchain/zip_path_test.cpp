/*
 * Pins down how the name of a zip entry turns into a path below a destination directory. Two tests
 * feed tables of names to zipEntryTarget: an accepted name must give the exact joined path, a
 * refused one an error that states its reason and an empty value. A third test covers the part of
 * a name after its last separator.
 */
#include <gtest/gtest.h>

#include "common/path.h"
#include "engine/toolchain/zip_path.h"

namespace {

TEST(ZipEntryTarget, JoinsNamesBelowTheDestination) {
    struct Case {
        const char* name;
        std::string target;
    };
    const std::string dest = joinPath({"work", "tools"});
    // Several names sit just beside a refused one: "..." and "..txt" are not "..", COM10 has one
    // digit too many, "console" and "nulls" only begin like a device, and in "a.con" the device
    // name is the extension.
    Case cases[] = {
        {"arduino-cli.exe", joinPath({dest, "arduino-cli.exe"})},
        {"sub/readme.txt", joinPath({dest, "sub", "readme.txt"})},
        {"sub/", joinPath({dest, "sub"})},
        {"./a//b/./c", joinPath({dest, "a", "b", "c"})},
        {"...", joinPath({dest, "..."})},
        {"..txt", joinPath({dest, "..txt"})},
        {"./", dest},
        {"COM10.txt", joinPath({dest, "COM10.txt"})},
        {"sub/console.log", joinPath({dest, "sub", "console.log"})},
        {"nulls", joinPath({dest, "nulls"})},
        {"a.con", joinPath({dest, "a.con"})},
    };
    for (const Case& c : cases) {
        Result<std::string> r = zipEntryTarget(dest, c.name);
        ASSERT_FALSE(r.err) << c.name << ": " << r.err.text();
        EXPECT_EQ(r.value, c.target) << c.name;
    }
}

TEST(ZipEntryTarget, RefusesNamesThatCouldLeave) {
    struct Case {
        std::string name;
        const char* why;
    };
    // "a/.." would end at the destination itself, yet its ".." is refused too. The NUL case needs
    // the explicit length 3, since a plain literal would stop after "a".
    Case cases[] = {
        {"../x", "\"..\" element"},
        {"a/../../x", "\"..\" element"},
        {"a/..", "\"..\" element"},
        {"/etc/passwd", "absolute path"},
        {"C:/Windows/x", "drive letter"},
        {"c:x", "drive letter"},
        {"file.txt:stream", "colon"},
        {"a\\b", "backslash"},
        {"\\\\server\\share\\x", "backslash"},
        {"", "empty name"},
        {std::string("a\0b", 3), "NUL byte"},
        {"nul", "Windows device name"},
        {"sub/COM3.txt", "Windows device name"},
        {"aux .log/x", "Windows device name"},
        {"Lpt0", "Windows device name"},
        {"LPT\xC2\xB9", "Windows device name"},
        {"conout$", "Windows device name"},
        {"PRN.", "Windows device name"},
    };
    for (const Case& c : cases) {
        Result<std::string> r = zipEntryTarget("tools", c.name);
        ASSERT_TRUE(r.err) << c.name;
        EXPECT_NE(r.err.text().find(c.why), std::string::npos) << r.err.text();
        EXPECT_TRUE(r.value.empty());
    }
}

TEST(ZipEntryBaseName, IsThePartAfterTheLastSeparator) {
    EXPECT_EQ(zipEntryBaseName("arduino-cli.exe"), "arduino-cli.exe");
    EXPECT_EQ(zipEntryBaseName("sub/readme.txt"), "readme.txt");
    // Both kinds of separator count, even mixed in one name.
    EXPECT_EQ(zipEntryBaseName("a\\b/c\\d.txt"), "d.txt");
    EXPECT_EQ(zipEntryBaseName("dir/"), "");
}

}  // namespace
