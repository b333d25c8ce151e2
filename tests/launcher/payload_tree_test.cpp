/*
 * Holds the embedded payload against two fixed path lists and against the source folder on disk,
 * then tries lookup, reading and walking by path. The two lists name the same entries in different
 * orders: kTreeOrder is how entries() stores them, kWalkOrder how walk() visits them below the
 * payload root. A file added to the shipped folder therefore has to be entered in both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tally_version.h"
#include "launcher/payload.h"
#include "platform/fs.h"
#include "support/payload_files.h"
#include "support/source_path.h"

namespace fs = std::filesystem;

namespace {

// Paths are appended to this without a separator, so it has to end with a slash. The constants
// here are initialised in the order they stand, so it must also stay above those built from it.
const std::string kRoot = kShippedTree;
const std::string kSketchDir = kRoot + "firmware/Korva_Tallybox_NodeMCU/";

struct ExpectedEntry {
    std::string path;
    PayloadKind kind;
};

// The tree's own order: by parent directory, then by name byte by byte
// (capital letters before small ones).
const std::vector<ExpectedEntry> kTreeOrder = {
    {"payload/", PayloadKind::Directory},
    {kRoot, PayloadKind::Directory},
    {kRoot + "Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN.ps1", PayloadKind::File},
    {kRoot + "README_TALLYBOX_FLASHER_v" TALLY_VERSION "_LAN.txt", PayloadKind::File},
    {kRoot + "START_TALLYBOX_FLASHER_v" TALLY_VERSION "_LAN.bat", PayloadKind::File},
    {kRoot + "assets/", PayloadKind::Directory},
    {kRoot + "firmware/", PayloadKind::Directory},
    {kRoot + "assets/favicon.ico", PayloadKind::File},
    {kRoot + "assets/korva-logo.png", PayloadKind::File},
    {kRoot + "assets/korva.ico", PayloadKind::File},
    {kSketchDir, PayloadKind::Directory},
    {kSketchDir + "Korva_Tallybox_NodeMCU.ino", PayloadKind::File},
    {kSketchDir + "config_generated.h", PayloadKind::File},
};

// Depth first from the payload root, each directory before its contents.
const std::vector<std::string> kWalkOrder = {
    kRoot,
    kRoot + "Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN.ps1",
    kRoot + "README_TALLYBOX_FLASHER_v" TALLY_VERSION "_LAN.txt",
    kRoot + "START_TALLYBOX_FLASHER_v" TALLY_VERSION "_LAN.bat",
    kRoot + "assets/",
    kRoot + "assets/favicon.ico",
    kRoot + "assets/korva-logo.png",
    kRoot + "assets/korva.ico",
    kRoot + "firmware/",
    kSketchDir,
    kSketchDir + "Korva_Tallybox_NodeMCU.ino",
    kSketchDir + "config_generated.h",
};

// Collects the visited paths in order. A failed walk fails the test but still returns what was
// seen up to then.
std::vector<std::string> walkPaths(std::string_view root) {
    std::vector<std::string> seen;
    Error err = payload.walk(root, [&](const PayloadEntry& e) {
        seen.emplace_back(e.path);
        // An empty Error tells the walk to go on.
        return Error();
    });
    EXPECT_FALSE(err) << err.text();
    return seen;
}

}  // namespace

TEST(PayloadTree, HoldsThirteenEntriesInTreeOrder) {
    auto entries = payload.entries();
    // An ASSERT, because the loop indexes kTreeOrder by the position in entries and would run past
    // its end if the tree had grown.
    ASSERT_EQ(entries.size(), kTreeOrder.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].path, kTreeOrder[i].path) << "entry " << i;
        EXPECT_EQ(entries[i].kind, kTreeOrder[i].kind) << kTreeOrder[i].path;
        if (entries[i].isDir()) {
            EXPECT_TRUE(entries[i].bytes.empty()) << kTreeOrder[i].path;
        }
    }
}

// The tree is the source folder, byte for byte, and nothing else (names
// beginning with "." aside).
TEST(PayloadTree, MatchesTheSourceFolder) {
    std::set<std::string> onDisk;
    // The char8_t form makes the path UTF-8 on every platform; plain char would be read in the
    // local code page on Windows.
    const fs::path top(reinterpret_cast<const char8_t*>(sourcePath("payload").c_str()));
    // The iterator yields only what lies below top, so the top entry is added by hand.
    onDisk.insert("payload/");
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const fs::directory_entry& item = *it;
        if (item.path().filename().u8string().starts_with(u8".")) {  // never embedded
            // The continue below skips only this one item; without this call the iterator would
            // still descend into the hidden folder.
            if (item.is_directory()) it.disable_recursion_pending();
            continue;
        }
        // The generic form has forward slashes on Windows too, as the embedded paths do. A folder
        // assets becomes "payload/", its relative path and a closing slash.
        std::u8string rel = item.path().lexically_relative(top).generic_u8string();
        std::string path = "payload/" + std::string(rel.begin(), rel.end());
        if (item.is_directory()) path += "/";
        onDisk.insert(path);
    }
    std::set<std::string> embedded;
    for (const PayloadEntry& e : payload.entries()) {
        embedded.insert(std::string(e.path));
        if (e.isDir()) continue;
        Result<std::string> disk = readFile(sourcePath(std::string(e.path)));
        ASSERT_FALSE(disk.err) << disk.err.text();
        EXPECT_EQ(e.bytes.size(), disk.value.size()) << e.path;
        // Compared inside EXPECT_TRUE so that a difference doesn't print whole pictures into the
        // test output.
        EXPECT_TRUE(e.bytes == disk.value) << e.path << " differs from the source folder";
    }
    // Equal sets catch both directions: a file on disk that was not embedded, and an embedded one
    // that is gone from disk.
    EXPECT_EQ(embedded, onDisk);
}

TEST(PayloadTree, FindsAndReadsByPath) {
    const PayloadEntry* assets = payload.find(kRoot + "assets");
    ASSERT_NE(assets, nullptr);
    // A directory is found with or without its closing slash, and both give the same entry, not a
    // copy.
    EXPECT_EQ(assets, payload.find(kRoot + "assets/"));
    EXPECT_TRUE(assets->isDir());

    Result<std::string_view> header = payload.readFile(kSketchDir + "config_generated.h");
    ASSERT_FALSE(header.err) << header.err.text();
    EXPECT_NE(header.value.find("KORVA_"), std::string_view::npos);

    struct Case {
        std::string path;
        std::string error;
    };
    // The first word tells the two failures apart: "open" when no entry has the path, "read" when
    // there is one but it is a directory. The path is quoted as the caller gave it.
    const Case failures[] = {
        {kRoot + "assets/missing.ico", "open " + kRoot + "assets/missing.ico: file does not exist"},
        {kRoot + "assets", "read " + kRoot + "assets: is a directory"},
        // Paths are exact: no other case, no leading slash, no partial name.
        {kRoot + "ASSETS/korva.ico", "open " + kRoot + "ASSETS/korva.ico: file does not exist"},
        {"/" + kRoot + "assets/korva.ico", "open /" + kRoot + "assets/korva.ico: file does not exist"},
        {kRoot + "assets/korva", "open " + kRoot + "assets/korva: file does not exist"},
    };
    for (const Case& c : failures) {
        Result<std::string_view> r = payload.readFile(c.path);
        EXPECT_TRUE(r.err) << c.path;
        EXPECT_EQ(r.err.text(), c.error);
    }
}

TEST(PayloadTree, WalksDepthFirstInNameOrder) {
    EXPECT_EQ(walkPaths(kPayloadRoot), kWalkOrder);
    EXPECT_EQ(walkPaths(kRoot + "firmware"),
              (std::vector<std::string>{kRoot + "firmware/", kSketchDir, kSketchDir + "Korva_Tallybox_NodeMCU.ino",
                                        kSketchDir + "config_generated.h"}));
    // From the top, payload/ itself comes first, then the same walk.
    std::vector<std::string> fromTop = walkPaths("payload");
    // front() and begin() + 1 below need at least one element.
    ASSERT_FALSE(fromTop.empty());
    EXPECT_EQ(fromTop.front(), "payload/");
    EXPECT_EQ(std::vector<std::string>(fromTop.begin() + 1, fromTop.end()), kWalkOrder);
    // A file as the root is visited alone.
    EXPECT_EQ(walkPaths(kRoot + "assets/korva.ico"), std::vector<std::string>{kRoot + "assets/korva.ico"});
}

TEST(PayloadTree, WalkStopsAtTheFirstError) {
    int visits = 0;
    Error err = payload.walk(kPayloadRoot, [&](const PayloadEntry& e) {
        ++visits;
        if (e.path == kRoot + "assets/favicon.ico") return Error("stop here");
        return Error();
    });
    EXPECT_EQ(err.text(), "stop here");
    // The entry that returned the error counts as well: the root, its three files, assets/ and
    // then favicon.ico make six.
    EXPECT_EQ(visits, 6);

    visits = 0;
    // An unknown root is reported by walk itself, before the callback is called at all.
    err = payload.walk("payload/Elsewhere", [&](const PayloadEntry&) {
        ++visits;
        return Error();
    });
    EXPECT_EQ(err.text(), "open payload/Elsewhere: file does not exist");
    EXPECT_EQ(visits, 0);
}
