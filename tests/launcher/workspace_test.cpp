/*
 * Checks how the files built into the launcher are laid out on disk as its workspace.
 * ensurePayloadInto unpacks the whole tree in a fixed order, resets its own files on a later run,
 * leaves others alone and stops with an error at the first entry it cannot write; ensurePayload
 * does this beside the executable. ensureStartupAssetsInto writes just the two icons and reports
 * no error. The tests compare files on disk with the bytes shipped() reads from the payload, and
 * kWriteOrder tells which files must exist after a failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tally_version.h"
#include "common/fs_path.h"
#include "common/path.h"
#include "launcher/payload.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/payload_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& kWriteOrder = kPayloadWriteOrder;

// The whole expected tree, in the form listTree returns, so a missing, extra or misplaced entry
// fails the comparison. A file added to the payload has to be added here, and the counts 3 and 6
// in StopsAtTheFirstFailure checked again.
const std::set<std::string> kUnpacked = {
    "Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN.ps1",
    "README_TALLYBOX_FLASHER_v" TALLY_VERSION "_LAN.txt",
    "START_TALLYBOX_FLASHER_v" TALLY_VERSION "_LAN.bat",
    "assets/",
    "assets/favicon.ico",
    "assets/korva-logo.png",
    "assets/korva.ico",
    "firmware/",
    "firmware/Korva_Tallybox_NodeMCU/",
    "firmware/Korva_Tallybox_NodeMCU/Korva_Tallybox_NodeMCU.ino",
    "firmware/Korva_Tallybox_NodeMCU/config_generated.h",
};

// dir joined with a slash path, in the platform's separators.
std::string under(const std::string& dir, std::string rel) {
    for (char& c : rel)
        if (c == '/') c = kPathSeparator;
    return joinPath({dir, rel});
}


// Everything below dir, as slash paths, directories with a trailing "/".
std::set<std::string> listTree(const std::string& dir) {
    std::set<std::string> out;
    // The iterator throws if dir does not exist, so a tree that was never made fails the test as
    // well.
    for (const auto& item : fs::recursive_directory_iterator(fsPath(dir))) {
        // Gives slashes and UTF-8 on Windows and elsewhere. The char8_t units are then copied one
        // by one, as a u8string does not convert to std::string.
        std::u8string rel = item.path().lexically_relative(fsPath(dir)).generic_u8string();
        out.insert(std::string(rel.begin(), rel.end()) + (item.is_directory() ? "/" : ""));
    }
    return out;
}

std::string shipped(const std::string& rel) {
    // Paths in the payload start with kPayloadRoot, which the unpacked tree drops.
    Result<std::string_view> r = payload.readFile(std::string(kPayloadRoot) + "/" + rel);
    EXPECT_FALSE(r.err) << r.err.text();
    return std::string(r.value);
}

std::string contentOf(const std::string& path) {
    Result<std::string> r = readFile(path);
    // A failed read yields the error text in angle brackets, so a comparison with the expected
    // bytes fails and EXPECT_EQ shows the cause.
    return r.err ? "<" + r.err.text() + ">" : r.value;
}

void put(const std::string& path, const std::string& bytes) {
    // A failed ASSERT leaves only put(), not the test that called it, which goes on.
    ASSERT_FALSE(makeDirs(parentPath(path), 0755));
    ASSERT_FALSE(writeFile(path, bytes, 0644));
}

}  // namespace

TEST(EnsurePayload, UnpacksTheTreeBelowItsRoot) {
    TempDir tmp;
    const std::string ws = tmp.file("nested/workspace");  // missing parents are created

    Error err = ensurePayloadInto(ws);
    ASSERT_FALSE(err) << err.text();
    // Exactly the tree below the root: no "payload" folder, nothing else.
    EXPECT_EQ(listTree(ws), kUnpacked);
    for (const std::string& rel : kWriteOrder) EXPECT_TRUE(contentOf(under(ws, rel)) == shipped(rel)) << rel;
    EXPECT_EQ(contentOf(under(ws, "assets/korva.ico")), contentOf(under(ws, "assets/favicon.ico")));

#ifndef _WIN32
    // umask returns the old mask only while setting a new one, so it is set to 0 and put back at
    // once. The requested modes lose the mask's bits: with 022, 0755 and 0644 stay as they are;
    // with 077 they become 0700 and 0600.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(under(ws, "firmware/Korva_Tallybox_NodeMCU").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);
    ASSERT_EQ(stat(under(ws, "assets/korva.ico").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
#endif
}

TEST(EnsurePayload, SecondRunResetsEditedFilesAndKeepsOthers) {
    TempDir tmp;
    const std::string ws = tmp.file("ws");
    ASSERT_FALSE(ensurePayloadInto(ws));

    for (const std::string& rel : kWriteOrder) put(under(ws, rel), "edited in the workspace\n");
    // Files the tree does not hold: job files, the tools folder, the
    // script's log, and strays inside the tree's own folders.
    const std::vector<std::string> others = {
        "worker_config.json",
        "worker_status.json",
        "gui_flash_output.txt",
        "flash_log.txt",
        "tools/arduino-cli.exe",
        "tools/arduino-cli.zip",
        "assets/operator-notes.txt",
        "firmware/Korva_Tallybox_NodeMCU/build/Korva_Tallybox_NodeMCU.ino.bin",
    };
    // Each file holds its own path, so one overwritten with another's content would show up too.
    for (const std::string& rel : others) put(under(ws, rel), "kept: " + rel);

    Error err = ensurePayloadInto(ws);
    ASSERT_FALSE(err) << err.text();
    for (const std::string& rel : kWriteOrder) EXPECT_TRUE(contentOf(under(ws, rel)) == shipped(rel)) << rel;
    for (const std::string& rel : others) EXPECT_EQ(contentOf(under(ws, rel)), "kept: " + rel);
}

// A blocked target stops the unpacking there: the entries before it in walk
// order are written, the ones after it are not, and the error names it.
TEST(EnsurePayload, StopsAtTheFirstFailure) {
    struct Case {
        std::string blocked;
        bool blockWithDir;  // a directory where a file goes, else the reverse
        size_t filesBefore;
    };
    std::vector<Case> cases;
    // The index doubles as the count: with entry i blocked, the i entries before it must be
    // written.
    for (size_t i = 0; i < kWriteOrder.size(); ++i) cases.push_back({kWriteOrder[i], true, i});
    // A file in place of a folder stops the walk before that folder's first file. Three top-level
    // files come before assets and three more lie inside it, which gives 3 here and 3 + 3 = 6 for
    // firmware. The sketch folder holds the first files below firmware, so it gives 6 as well.
    cases.push_back({"assets", false, 3});
    cases.push_back({"firmware", false, 6});
    cases.push_back({"firmware/Korva_Tallybox_NodeMCU", false, 6});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        TempDir tmp;
        const std::string ws = tmp.path();
        const std::string blocker = under(ws, c.blocked);
        if (c.blockWithDir)
            ASSERT_FALSE(makeDirs(blocker, 0755));
        else
            put(blocker, "in the way");

        Error err = ensurePayloadInto(ws);
        ASSERT_TRUE(err);
        EXPECT_NE(err.text().find(blocker), std::string::npos) << err.text();
        for (size_t i = 0; i < kWriteOrder.size(); ++i) {
            const std::string target = under(ws, kWriteOrder[i]);
            if (i < c.filesBefore) {
                EXPECT_TRUE(contentOf(target) == shipped(kWriteOrder[i])) << kWriteOrder[i] << " not written";
            } else if (target.rfind(blocker, 0) != 0) {
                // Targets that begin with the blocker's path are left out: where a folder blocks a
                // file, something does exist at that path, and pathExists would be true without
                // any write.
                EXPECT_FALSE(pathExists(target)) << kWriteOrder[i] << " written after the failure";
            }
        }
        if (!c.blockWithDir) {
            // The file in the way is neither replaced nor removed.
            EXPECT_EQ(contentOf(blocker), "in the way");
        }
    }
}

// The real thing, beside this test executable.
TEST(EnsurePayload, UnpacksBesideTheExecutable) {
    Result<std::string> exe = selfExePath();
    ASSERT_FALSE(exe.err) << exe.err.text();
    const std::string expected = joinPath({parentPath(exe.value), kWorkspaceFolderName});
    ASSERT_EQ(defaultExtractDir(), expected);
    // Taken before the unpacking, so that the cleanup removes only a folder this test made.
    const bool existed = pathExists(expected);

    Result<std::string> r = ensurePayload();
    // With EXPECT instead of ASSERT the test still reaches the cleanup below when the unpacking
    // fails.
    EXPECT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value, expected);
    // Unpacking stops at the first failure, so the last entry being right means the ones before it
    // were written too.
    EXPECT_TRUE(contentOf(under(expected, kWriteOrder.back())) == shipped(kWriteOrder.back()));

    if (!existed) {
        // With an error_code remove_all does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(fsPath(expected), ec);
    }
}

TEST(StartupAssets, WritesOnlyTheTwoIcons) {
    TempDir tmp;
    const std::string ws = tmp.file("fresh");
    ensureStartupAssetsInto(ws);
    EXPECT_EQ(listTree(ws), (std::set<std::string>{"assets/", "assets/favicon.ico", "assets/korva.ico"}));
    const std::string korva = contentOf(under(ws, "assets/korva.ico"));
    EXPECT_TRUE(korva == shipped("assets/korva.ico"));
    EXPECT_TRUE(korva == contentOf(under(ws, "assets/favicon.ico")));

    // A second start rewrites them.
    put(under(ws, "assets/korva.ico"), "damaged");
    ensureStartupAssetsInto(ws);
    EXPECT_TRUE(contentOf(under(ws, "assets/korva.ico")) == korva);
}

TEST(StartupAssets, IgnoresFailures) {
    {
        // No assets folder can be made: nothing is written, nothing breaks.
        TempDir tmp;
        put(under(tmp.path(), "assets"), "a file");
        ensureStartupAssetsInto(tmp.path());
        // Without a trailing slash: assets is still the file put there, not a folder.
        EXPECT_EQ(listTree(tmp.path()), std::set<std::string>{"assets"});
    }
    {
        // korva.ico cannot be written; favicon.ico still is.
        TempDir tmp;
        // A folder under the icon's own name makes that one write fail while the assets folder
        // stays usable.
        ASSERT_FALSE(makeDirs(under(tmp.path(), "assets/korva.ico"), 0755));
        ensureStartupAssetsInto(tmp.path());
        EXPECT_TRUE(contentOf(under(tmp.path(), "assets/favicon.ico")) == shipped("assets/favicon.ico"));
    }
}
