// The tool's folders: which paths need the ASCII root, which root is chosen
// from what the system tells, and what the tool is then given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/path.h"
#include "engine/toolchain/tool_folders.h"
#include "platform/fs.h"
#include "platform/user_folders.h"
#include "support/temp_dir.h"

TEST(PathNeedsAsciiRoot, LettersBlanksAndTheShellsSigns) {
    const struct {
        const char* path;
        bool needs;
    } cases[] = {
        {"C:\\Users\\jolmann\\AppData\\Local", false},
        {"C:\\Users\\J\xc3\xbcrgen \xc3\x96lmann\\AppData\\Local", true},  // Jürgen Ölmann
        {"C:\\Users\\\xc5\x81ukasz\\AppData\\Local", true},               // Łukasz
        {"C:\\Users\\JRGENL~1\\AppData\\Local", false},
        {"C:\\Users\\Jo Smith\\AppData\\Local", true},
        {"D:\\Kits\\A&B", true},
        {"D:\\Kits (old)", true},
        {"D:\\Kits(old)", true},
        {"D:\\100%", true},
        {"D:\\a^b", true},
        {"D:\\Kits!", true},
        {"D:\\tab\there", true},
        {"E:\\site-kits_2026\\v3.7.11\\{x}[y]~$#@=+,;'", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pathNeedsAsciiRoot(c.path), c.needs) << c.path;
}

TEST(ChooseToolRoot, TheFirstAsciiFolderOnlyWhenAPathNeedsIt) {
    const std::string jurgen = "C:\\Users\\J\xc3\xbcrgen \xc3\x96lmann\\AppData\\Local";
    auto in = [&](std::initializer_list<std::string> parts) { return joinPath(parts); };
    const std::string id = userRootId(jurgen);
    struct Case {
        const char* name;
        ToolRootFacts facts;
        std::string dir;
        bool ascii, shared;
        std::string reasonPart;
    };
    const std::vector<Case> cases = {
        {"an ASCII profile changes nothing",
         {"C:\\Users\\jo\\AppData\\Local", "", "C:\\ProgramData", "C:\\Users\\jo\\AppData\\Local\\Temp", "D:\\Flasher"},
         in({"C:\\Users\\jo\\AppData\\Local", "Tallybox"}), false, false, ""},
        {"only the workspace: the profile's own folder is ASCII",
         {"C:\\Users\\jo\\AppData\\Local", "", "C:\\ProgramData", "C:\\Temp", "D:\\Site Kits\\Flasher"},
         in({"C:\\Users\\jo\\AppData\\Local", "Tallybox"}), true, false, "the program's folder D:\\Site Kits\\Flasher"},
        {"only TEMP",
         {"C:\\Users\\jo\\AppData\\Local", "", "C:\\ProgramData", "C:\\Temp & Co", "D:\\Flasher"},
         in({"C:\\Users\\jo\\AppData\\Local", "Tallybox"}), true, false, "the temporary folder C:\\Temp & Co"},
        {"the profile, with an ASCII 8.3 form",
         {jurgen, "C:\\Users\\JRGENL~1\\AppData\\Local", "C:\\ProgramData", "C:\\Temp", "D:\\Flasher"},
         in({"C:\\Users\\JRGENL~1\\AppData\\Local", "Tallybox"}), true, false, "application data folder " + jurgen},
        {"the profile, 8.3 names off (the long name comes back)",
         {jurgen, jurgen, "C:\\ProgramData", "C:\\Temp", "D:\\Flasher"},
         in({"C:\\ProgramData", "Tallybox", id}), true, true, jurgen},
        {"the profile, no 8.3 form",
         {jurgen, "", "C:\\ProgramData", "C:\\Temp", "D:\\Flasher"}, in({"C:\\ProgramData", "Tallybox", id}), true,
         true, jurgen},
        {"nowhere ASCII to go", {jurgen, "", "", "C:\\Temp", "D:\\Flasher"}, in({jurgen, "Tallybox"}), false, false,
         "no folder without them was found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRoot root = chooseToolRoot(c.facts);
        EXPECT_EQ(root.dir, c.dir);
        EXPECT_EQ(root.ascii, c.ascii);
        EXPECT_EQ(root.shared, c.shared);
        if (c.reasonPart.empty())
            EXPECT_EQ(root.reason, "");
        else
            EXPECT_NE(root.reason.find(c.reasonPart), std::string::npos) << root.reason;
        // Whatever the root, every folder the compile reads is ASCII when it is one.
        ToolFolders f = toolFoldersAt(root, c.facts.workDir);
        for (const std::string& path : {f.data, f.user, f.buildCache, f.buildPath, f.temp, f.sketchCopy}) {
            if (root.ascii) EXPECT_FALSE(pathNeedsAsciiRoot(path)) << path;
        }
        EXPECT_EQ(f.buildPath.empty(), !root.ascii);
        EXPECT_EQ(f.privateRoot, root.shared ? root.dir : "");
    }
    // Eight hex digits, the same for the same user, another for another.
    EXPECT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(userRootId(jurgen), id);
    EXPECT_NE(userRootId("C:\\Users\\\xc5\x81ukasz\\AppData\\Local"), id);
}

TEST(ToolEnvironment, TheRootsFoldersAndTheProxyOnlyWhenSet) {
    ToolFolders plain = toolFolders("L", "W");
    std::vector<std::string> names;
    for (const EnvVar& v : toolEnvironment(plain)) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ARDUINO_DIRECTORIES_DATA", "ARDUINO_DIRECTORIES_USER",
                                               "ARDUINO_DIRECTORIES_DOWNLOADS"}));
    ToolRoot root{"R", true, false, "why"};
    ToolFolders ascii = toolFoldersAt(root, "W");
    ascii.networkProxy = "http://proxy.example:8080";
    names.clear();
    for (const EnvVar& v : toolEnvironment(ascii)) names.push_back(v.name + "=" + v.value);
    const std::string sep(1, kPathSeparator);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "ARDUINO_DIRECTORIES_DATA=R" + sep + "data", "ARDUINO_DIRECTORIES_USER=R" + sep + "user",
                         "ARDUINO_DIRECTORIES_DOWNLOADS=W" + sep + "kit", "ARDUINO_BUILD_CACHE_PATH=R" + sep + "cache",
                         "TEMP=R" + sep + "tmp", "TMP=R" + sep + "tmp",
                         "ARDUINO_NETWORK_PROXY=http://proxy.example:8080"}));
}

TEST(PrepareToolFolders, AFreshCopyOfTheSketchEachTime) {
    TempDir tmp;
    const std::string sketch = tmp.file("sketch");
    ASSERT_FALSE(makeDirs(joinPath({sketch, "src"}), 0755));
    ASSERT_FALSE(writeFile(joinPath({sketch, "a.ino"}), "one", 0644));
    ASSERT_FALSE(writeFile(joinPath({sketch, "src", "b.h"}), "two", 0644));
    ToolFolders f = toolFoldersAt({tmp.file("root"), true, false, ""}, tmp.file("work"));
    ASSERT_FALSE(makeDirs(f.sketchCopy, 0755));
    ASSERT_FALSE(writeFile(joinPath({f.sketchCopy, "stale.h"}), "old", 0644));
    ASSERT_FALSE(prepareToolFolders(f, sketch));
    EXPECT_EQ(readFile(joinPath({f.sketchCopy, "a.ino"})).value, "one");
    EXPECT_EQ(readFile(joinPath({f.sketchCopy, "src", "b.h"})).value, "two");
    EXPECT_FALSE(pathExists(joinPath({f.sketchCopy, "stale.h"})));
    EXPECT_TRUE(prepareToolFolders(f, tmp.file("no sketch")));
}

TEST(MakePrivateDir, MakesTheFolderOrTakesOnlyThisUsersOwn) {
    TempDir tmp;
    const std::string dir = joinPath({tmp.file("shared"), "Tallybox", "1a2b3c4d"});
    ASSERT_FALSE(makePrivateDir(dir));
    ASSERT_TRUE(pathExists(dir));
    EXPECT_FALSE(makePrivateDir(dir)) << "this user's own folder is taken again";
    const std::string file = tmp.file("a file");
    ASSERT_FALSE(writeFile(file, "", 0644));
    EXPECT_TRUE(makePrivateDir(file));
}
