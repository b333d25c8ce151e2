// Removing files and folders: what goes, what stays, and what counts as an
// error.
#include <gtest/gtest.h>

#include <string>

#include "common/path.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win_text.h"
#else
#include <unistd.h>
#endif

namespace {

// An Error counts as true when something failed, so ASSERT_FALSE and EXPECT_FALSE around these
// calls mean success.
void put(const std::string& path) { ASSERT_FALSE(writeFile(path, "x", 0644)); }

TEST(RemoveTree, RemovesAFolderWithEverythingInItAndNothingBeside) {
    TempDir tmp;
    const std::string tree = tmp.file("tree");
    // Nested, filled and empty folders together: the system removes a folder only once it is
    // empty, so the contents have to go before the folder that holds them.
    ASSERT_FALSE(makeDirs(joinPath({tree, "a", "b", "c"}), 0755));
    put(joinPath({tree, "top.bin"}));
    put(joinPath({tree, "a", "b", "deep.txt"}));
    ASSERT_FALSE(makeDirs(joinPath({tree, "empty"}), 0755));
    put(tmp.file("beside.txt"));

    EXPECT_FALSE(removeTree(tree));
    EXPECT_FALSE(pathExists(tree));
    EXPECT_TRUE(pathExists(tmp.file("beside.txt")));
}

TEST(RemoveTree, TakesAFileAndAPathWithNoEntry) {
    TempDir tmp;
    put(tmp.file("one.txt"));
    EXPECT_FALSE(removeTree(tmp.file("one.txt")));
    EXPECT_FALSE(pathExists(tmp.file("one.txt")));
    EXPECT_FALSE(removeTree(tmp.file("never-was")));
    // Here the parents are missing too. Windows has a separate error code for that (path not
    // found, not file not found), and both have to count as success.
    EXPECT_FALSE(removeTree(joinPath({tmp.path(), "no", "such", "folder"})));
}

TEST(RemoveFile, RemovesTheFileAndTakesAPathWithNoEntry) {
    TempDir tmp;
    put(tmp.file("part.unpacking"));
    EXPECT_FALSE(removeFile(tmp.file("part.unpacking")));
    EXPECT_FALSE(pathExists(tmp.file("part.unpacking")));
    EXPECT_FALSE(removeFile(tmp.file("part.unpacking")));
}

TEST(RemoveFile, AFolderIsNoFileAndStays) {
    TempDir tmp;
    ASSERT_FALSE(makeDirs(tmp.file("folder"), 0755));
    // Refused even though the folder is empty; removing folders is left to removeTree.
    EXPECT_TRUE(removeFile(tmp.file("folder")));
    EXPECT_TRUE(pathExists(tmp.file("folder")));
}

#ifndef _WIN32
// A link to a folder outside is removed as a link: the folder it points to
// keeps its files.
TEST(RemoveTree, RemovesALinkNotWhatItPointsTo) {
    TempDir tmp;
    const std::string outside = tmp.file("outside");
    ASSERT_FALSE(makeDirs(outside, 0755));
    put(joinPath({outside, "keep.txt"}));
    const std::string tree = tmp.file("tree");
    ASSERT_FALSE(makeDirs(tree, 0755));
    // Following the link would delete keep.txt, and leaving the link in place would keep tree from
    // being removed.
    ASSERT_EQ(::symlink(outside.c_str(), joinPath({tree, "link"}).c_str()), 0);

    EXPECT_FALSE(removeTree(tree));
    EXPECT_FALSE(pathExists(tree));
    EXPECT_TRUE(pathExists(joinPath({outside, "keep.txt"})));
}

#else
// A read-only file inside does not stop the removal.
TEST(RemoveTree, RemovesReadOnlyFiles) {
    TempDir tmp;
    const std::string tree = tmp.file("tree");
    ASSERT_FALSE(makeDirs(tree, 0755));
    const std::string file = joinPath({tree, "ro.bin"});
    put(file);
    // Windows refuses to delete a file with this attribute, so removeTree has to get past it
    // before the folder can go.
    ASSERT_TRUE(SetFileAttributesW(widen(file).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(removeTree(tree));
    EXPECT_FALSE(pathExists(tree));
}
#endif

}  // namespace
