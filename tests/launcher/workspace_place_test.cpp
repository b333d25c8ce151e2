/*
 * Checks how the launcher picks its workspace folder, beside the program or under a fallback root,
 * and how it words the reason for a move. The tests fill a WorkspaceFacts by hand, with callbacks
 * for the write probe and the guarded folders, so made-up paths can be judged and the questions
 * counted. chooseWorkspacePlace turns the facts into a WorkspacePlace, and workspaceNotice turns a
 * place into one line of text. The counts also fix the order of the checks: an unknown, temporary
 * or network folder is settled without the probe, and the guarded folders are asked for only after
 * a probe was denied access.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/long_path.h"
#include "common/path.h"
#include "engine/job/workspace.h"
#include "launcher/workspace_place.h"

namespace {

const std::string kFallbackRoot = "C:\\Users\\op\\AppData\\Local\\Tallybox";
const std::string kFallback = joinPath({kFallbackRoot, kWorkspaceFolderName});
// Spelled OP where the other paths have op: the match has to ignore letter case, yet end at a
// whole folder name, so that Temp does not claim TempTools.
const std::string kTemp = "C:\\Users\\OP\\AppData\\Local\\Temp";
// Lies outside C:\Users\op\Documents, so a check that assumed the usual Documents path would miss
// it; the list from guardedFolders has to be used.
const std::string kDocuments = "C:\\Users\\op\\OneDrive - Korva Oy\\Documents";

// A folder whose workspace's sketch path is exactly length characters
// (UTF-16 units), built of elements of fill.
std::string exeDirForSketchPath(size_t length, const std::string& fill = "x") {
    // What the workspace adds after the program's folder, measured on C: and less its two
    // characters. size() counts bytes, which equals UTF-16 units as long as these names are ASCII.
    // length must not be less than tail, since length - tail is unsigned and would wrap to a huge
    // number.
    const size_t tail = deepestWorkspacePath(joinPath({"C:", kWorkspaceFolderName})).size() - 2;
    // Whole elements go in while they fit, then y fills up the last one. With a tail of, say, 60
    // and a length of 259 the folder needs 199 units: C: and 98 times \x make 198, and one y gives
    // 199.
    std::string dir = "C:";
    while (utf16Length(dir) + 1 + utf16Length(fill) <= length - tail) dir += "\\" + fill;
    while (utf16Length(dir) < length - tail) dir += "y";
    return dir;
}

}  // namespace

TEST(ChooseWorkspacePlace, BesideTheProgramUnlessWindowsWouldNotKeepItThere) {
    struct Case {
        const char* what;
        std::optional<std::string> exeDir;
        // Passed on as onNetworkDrive. The two share cases leave it false, so a share has to be
        // recognised by its path alone.
        bool network;
        WriteProbe probe;
        bool moved;
        std::vector<std::string> whyHolds;  // texts the reason holds
        bool probed;  // asked whether the folder can be written
    };
    const WriteProbe writable{true, false, ""};
    const WriteProbe denied{false, true, "open C:\\x\\.write-test-7: Access is denied."};
    const WriteProbe full{false, false, "write C:\\x\\.write-test-7: There is not enough space on the disk."};
    // The fill is 13 UTF-16 units but 15 bytes, so the path keeps to 259 units while its byte
    // count is higher. The check below makes sure of that, as otherwise the case could not tell
    // the two ways of counting apart.
    const std::string utf8Deep = exeDirForSketchPath(259, "J\xc3\xbcrgen \xc3\x96lmann");
    EXPECT_GT(deepestWorkspacePath(joinPath({utf8Deep, kWorkspaceFolderName})).size(), 259u);
    const Case cases[] = {
        {"a plain folder", "C:\\Tools\\Flasher", false, writable, false, {}, true},
        {"the program's folder unknown", std::nullopt, false, writable, true, {"could not be found"}, false},
        {"a ZIP opened in Explorer", kTemp + "\\Temp1_Flasher.zip", false, writable, true,
         {"temporary folder C:\\Users\\OP\\AppData\\Local\\Temp\\Temp1_Flasher.zip", "ZIP"}, false},
        {"the temporary folder, other letter case", "c:\\users\\op\\appdata\\local\\temp\\7zO81C2", false, writable,
         true, {"temporary folder"}, false},
        {"a folder beside the temporary one", "C:\\Users\\op\\AppData\\Local\\TempTools", false, writable, false, {},
         true},
        {"a mapped network drive", "N:\\Flash", true, writable, true, {"network folder N:\\Flash"}, false},
        {"a share", "\\\\depot\\tools\\Flash", false, writable, true, {"network folder \\\\depot\\tools\\Flash"}, false},
        {"a share in its long form", "\\\\?\\UNC\\depot\\tools", false, writable, true, {"network folder"}, false},
        {"a drive in its long form", "\\\\?\\C:\\Tools", false, writable, false, {}, true},
        {"the sketch at 259 characters", exeDirForSketchPath(259), false, writable, false, {}, true},
        {"the sketch at 260 characters", exeDirForSketchPath(260), false, writable, true,
         {"too deep", "260 characters, more than the 259"}, true},
        {"259 characters, more bytes", utf8Deep, false, writable, false, {}, true},
        {"Program Files", "C:\\Program Files\\Korva", false, denied, true,
         {"C:\\Program Files\\Korva cannot be written (open C:\\x\\.write-test-7: Access is denied.)"}, true},
        {"a full disk", kDocuments + "\\Flasher", false, full, true, {"not enough space"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int probes = 0;
        std::string probedDir;
        WorkspaceFacts facts;
        facts.exeDir = c.exeDir;
        facts.temporaryFolder = kTemp;
        facts.onNetworkDrive = c.network;
        facts.fallbackRoot = kFallbackRoot;
        facts.probe = [&](const std::string& dir) {
            ++probes;
            probedDir = dir;
            return c.probe;
        };
        // The full disk case lies in this Documents folder but was not denied access, and the
        // denied case lies outside both folders, so neither reason may mention Controlled Folder
        // Access.
        facts.guardedFolders = [] { return std::vector<std::string>{"C:\\Users\\op\\Desktop", kDocuments}; };
        const WorkspacePlace place = chooseWorkspacePlace(facts);
        const std::string beside = c.exeDir ? joinPath({*c.exeDir, kWorkspaceFolderName}) : "";
        EXPECT_EQ(place.besideExe, beside);
        EXPECT_EQ(place.dir, c.moved ? kFallback : beside);
        // The reason doubles as the sign of a move: it is empty exactly when the workspace stays
        // beside the program.
        EXPECT_EQ(place.why.empty(), !c.moved) << place.why;
        for (const std::string& text : c.whyHolds) EXPECT_NE(place.why.find(text), std::string::npos) << place.why;
        EXPECT_EQ(place.why.find("Controlled Folder Access"), std::string::npos) << place.why;
        // A folder ruled out by its kind is not probed. One that is too deep still is, because
        // kitBesideExe depends on whether it can be written.
        EXPECT_EQ(probes, c.probed ? 1 : 0);
        // Only a folder too deep but writable keeps the kit.
        EXPECT_EQ(place.kitBesideExe, place.why.find("too deep") != std::string::npos);
        // The probe gets the workspace folder itself, not the program's folder above it.
        if (c.probed) {
            EXPECT_EQ(probedDir, beside);
        }
    }
}

TEST(ChooseWorkspacePlace, AccessDeniedInDesktopOrDocumentsNamesControlledFolderAccess) {
    struct Case {
        std::string exeDir;
        bool accessDenied;
        bool named;
    };
    const Case cases[] = {
        {kDocuments + "\\Flasher", true, true},
        {"C:\\Users\\op\\desktop\\Flasher v3", true, true},
        {"C:\\Users\\op\\Desktop", true, true},
        {"C:\\Users\\op\\Desktop Tools\\Flasher", true, false},  // not in Desktop
        {"C:\\Program Files\\Korva", true, false},
        {kDocuments + "\\Flasher", false, false},  // refused for another reason
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exeDir);
        int asked = 0;
        WorkspaceFacts facts;
        facts.exeDir = c.exeDir;
        facts.fallbackRoot = kFallbackRoot;
        facts.probe = [&](const std::string&) { return WriteProbe{false, c.accessDenied, "Access is denied."}; };
        facts.guardedFolders = [&] {
            ++asked;
            return std::vector<std::string>{"C:\\Users\\op\\Desktop", kDocuments};
        };
        const WorkspacePlace place = chooseWorkspacePlace(facts);
        // The probe refuses each of these folders, so they all end in the fallback and differ only
        // in what the reason says.
        EXPECT_EQ(place.dir, kFallback);
        const size_t at = place.why.find("Windows' Controlled Folder Access may be keeping this program out of ");
        EXPECT_EQ(at != std::string::npos, c.named) << place.why;
        if (c.named) {
            EXPECT_NE(place.why.find("Ransomware protection"), std::string::npos) << place.why;
        }
        // The shell is asked for its folders only when a folder refused access.
        EXPECT_EQ(asked, c.accessDenied ? 1 : 0);
    }
}

TEST(WorkspaceNotice, SaysWhereAndWhyOnlyWhenMoved) {
    // The braces fill dir, besideExe and why by position. All three are strings, so reordering the
    // struct's fields would still compile and change what is tested.
    EXPECT_EQ(workspaceNotice({"C:\\Tools\\ws", "C:\\Tools\\ws", ""}), "");
    EXPECT_EQ(workspaceNotice({kFallback, "N:\\Flash\\ws", "the program runs from the network folder N:\\Flash"}),
              "Workspace: " + kFallback + " (the program runs from the network folder N:\\Flash)");
}

TEST(ChooseWorkspacePlace, AFolderTooDeepThatCannotBeWrittenKeepsNoKit) {
    WorkspaceFacts facts;
    // 300 characters exceed the limit of 259 before the workspace's own names are added, so both
    // reasons to move apply, and the refused write has to decide about the kit.
    facts.exeDir = std::string(300, 'x');
    facts.fallbackRoot = kFallbackRoot;
    facts.probe = [](const std::string&) { return WriteProbe{false, true, "Access is denied."}; };
    const WorkspacePlace place = chooseWorkspacePlace(facts);
    EXPECT_EQ(place.dir, kFallback);
    EXPECT_FALSE(place.kitBesideExe);
}
