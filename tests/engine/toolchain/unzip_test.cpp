#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/fs_path.h"
#include "common/path.h"
#include "engine/toolchain/provision.h"
#include "platform/fs.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace {

struct Unpack {
    TempDir tmp;
    std::string zip = tmp.file("archive.zip");
    std::string dest = tmp.file("tools");
    std::vector<std::string> log;

    Error run(const std::vector<TestZipEntry>& entries) { return runBytes(makeZip(entries)); }
    Error runBytes(const std::string& bytes) {
        EXPECT_FALSE(writeFile(zip, bytes, 0666));
        EXPECT_FALSE(makeDirs(dest, 0755));
        return unzipFile(zip, dest, [this](std::string_view line) { log.emplace_back(line); });
    }
    std::string at(const std::string& rel) const { return joinPath({dest, rel}); }
    std::string content(const std::string& rel) const { return readFile(at(rel)).value; }
    bool isDir(const std::string& rel) const {
        return std::filesystem::is_directory(fsPath(at(rel)));
    }
};

std::string pseudoRandom(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

TEST(UnzipFile, WritesEntriesInDirectoryOrderAndLogsFilesOnly) {
    Unpack u;
    std::string big = pseudoRandom(700 * 1024) + std::string(2 << 20, 'x');  // several copy rounds
    Error err = u.run({
        zipFile("arduino-cli.exe", "MZ fake tool"),
        zipUnixDir("sub/"),
        zipFile("sub/readme.txt", "hello from a sub-folder\n", false),
        zipFile("LICENSE.txt", big),
        zipFile("deep/er/nested.bin", ""),
    });
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(u.log, (std::vector<std::string>{"Extracted: arduino-cli.exe", "Extracted: readme.txt",
                                               "Extracted: LICENSE.txt", "Extracted: nested.bin"}));
    EXPECT_EQ(u.content("arduino-cli.exe"), "MZ fake tool");
    EXPECT_EQ(u.content(joinPath({"sub", "readme.txt"})), "hello from a sub-folder\n");
    EXPECT_TRUE(u.content("LICENSE.txt") == big);
    EXPECT_TRUE(pathExists(u.at(joinPath({"deep", "er", "nested.bin"}))));
    EXPECT_TRUE(u.isDir("sub"));
}

TEST(UnzipFile, DirectoryEntriesByAttributesOrSlash) {
    Unpack u;
    TestZipEntry unixFile = zipFile("plain", "not a dir");  // Unix creator, regular mode
    TestZipEntry dosFile = zipFile("dosfile", "nor this");
    dosFile.madeBy = 0 << 8 | 20;
    dosFile.externalAttrs = 0x20;  // archive bit only
    Error err = u.run({zipUnixDir("unixdir"), zipDosDir("dosdir"), zipUnixDir("slashdir/"), unixFile, dosFile});
    ASSERT_FALSE(err) << err.text();
    EXPECT_TRUE(u.isDir("unixdir"));
    EXPECT_TRUE(u.isDir("dosdir"));
    EXPECT_TRUE(u.isDir("slashdir"));
    EXPECT_EQ(u.content("plain"), "not a dir");
    EXPECT_EQ(u.content("dosfile"), "nor this");
    EXPECT_EQ(u.log, (std::vector<std::string>{"Extracted: plain", "Extracted: dosfile"}));
}

TEST(UnzipFile, RewritesExistingFiles) {
    Unpack u;
    ASSERT_FALSE(makeDirs(u.dest, 0755));
    ASSERT_FALSE(writeFile(u.at("arduino-cli.exe"), "an old and much longer content", 0666));
    ASSERT_FALSE(u.run({zipFile("arduino-cli.exe", "new")}));
    EXPECT_EQ(u.content("arduino-cli.exe"), "new");
}

#ifndef _WIN32
TEST(UnzipFile, RecordedPermissionsAreNotApplied) {
    Unpack u;
    TestZipEntry exec = zipFile("tool", "x");
    exec.externalAttrs = 0100700u << 16;
    TestZipEntry dir = zipUnixDir("private/");
    dir.externalAttrs = 040700u << 16;
    mode_t old = umask(0);
    Error err = u.run({exec, dir, zipFile("private/f", "y")});
    umask(old);
    ASSERT_FALSE(err) << err.text();
    struct stat st;
    ASSERT_EQ(stat(u.at("tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    ASSERT_EQ(stat(u.at("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(stat(u.at("private/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}
#endif

// Each unsafe name comes after a good entry, which stays; nothing is written
// for the refused one, inside or outside the destination.
TEST(UnzipFile, RefusesEntriesThatCouldLandOutside) {
    const char* names[] = {"../evil.txt", "sub/../../evil.txt", "sub/../evil.txt", "/evil.txt",
                           "C:/evil.txt", "C:evil.txt",         "sub\\..\\..\\evil.txt", "..",
                           "sub/..",      "..\\evil.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Unpack u;
        Error err = u.run({zipFile("first.txt", "kept"), zipFile(name, "evil"), zipFile("after.txt", "never")});
        ASSERT_TRUE(err);
        EXPECT_NE(err.text().find(std::string("\"") + name + "\""), std::string::npos) << err.text();
        EXPECT_EQ(u.content("first.txt"), "kept");
        EXPECT_FALSE(pathExists(u.at("after.txt")));
        EXPECT_FALSE(pathExists(u.tmp.file("evil.txt")));
        EXPECT_FALSE(pathExists(u.at("evil.txt")));
        EXPECT_EQ(u.log, std::vector<std::string>{"Extracted: first.txt"});
    }
}

TEST(UnzipFile, DamagedEntryIsACopyErrorAndLeavesNoPartialFile) {
    struct Case {
        const char* label;
        TestZipEntry entry;
        const char* error;
    };
    TestZipEntry badCrcDeflated = zipFile("tool.exe", pseudoRandom(200000));
    badCrcDeflated.badCrc = true;
    TestZipEntry badCrcStored = zipFile("tool.exe", "stored content", false);
    badCrcStored.badCrc = true;
    TestZipEntry bzip2 = zipFile("tool.exe", "abc", false);
    bzip2.method = 12;
    Case cases[] = {
        {"deflated, wrong CRC", badCrcDeflated, "CRC-32 mismatch"},
        {"stored, wrong CRC", badCrcStored, "CRC-32 mismatch"},
        {"unknown method", bzip2, "unsupported compression method 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Unpack u;
        Error err = u.run({zipFile("first.txt", "kept"), c.entry});
        ASSERT_TRUE(err);
        EXPECT_NE(err.text().find(c.error), std::string::npos) << err.text();
        EXPECT_NE(err.text().find("tool.exe"), std::string::npos) << err.text();
        EXPECT_EQ(u.content("first.txt"), "kept");
        EXPECT_FALSE(pathExists(u.at("tool.exe")));
        EXPECT_EQ(u.log, std::vector<std::string>{"Extracted: first.txt"});
    }
}

TEST(UnzipFile, RefusesWhatIsNotAPlainZip) {
    std::string good = makeZip({zipFile("arduino-cli.exe", std::string(5000, 'a'))});
    std::string corruptData = good;
    corruptData[50] ^= 0x55;  // inside the deflated data (header 30 + name 15)
    std::string zip64 = good;
    for (int i = 0; i < 4; ++i) zip64[zip64.size() - 6 + i] = '\xff';  // directory offset 0xFFFFFFFF
    struct Case {
        const char* label;
        std::string bytes;
        const char* error;
    };
    Case cases[] = {
        {"empty", "", "not a valid zip file"},
        {"text", "this is not an archive at all, just some words", "not a valid zip file"},
        {"cut short", good.substr(0, good.size() / 2), "not a valid zip file"},
        {"zip64", zip64, "ZIP64"},
        {"damaged data", corruptData, "arduino-cli.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Unpack u;
        Error err = u.runBytes(c.bytes);
        ASSERT_TRUE(err);
        EXPECT_NE(err.text().find(c.error), std::string::npos) << err.text();
        EXPECT_FALSE(pathExists(u.at("arduino-cli.exe")));
        EXPECT_TRUE(u.log.empty());
    }
}

TEST(UnzipFile, MissingArchiveIsAnError) {
    TempDir tmp;
    Error err = unzipFile(tmp.file("none.zip"), tmp.path(), nullptr);
    ASSERT_TRUE(err);
    EXPECT_NE(err.text().find("none.zip"), std::string::npos) << err.text();
}

}  // namespace
