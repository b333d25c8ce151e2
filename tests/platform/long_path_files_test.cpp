// The program's own files in a workspace whose paths pass 260 characters:
// every file call takes the long form on Windows, so the unpacking, the job
// files, the image cache and the clean-up all work there.
#include <gtest/gtest.h>

#include <string>

#include "common/long_path.h"
#include "common/path.h"
#include "engine/image_cache/image_cache.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "platform/file_reader.h"
#include "support/temp_dir.h"

TEST(LongPathFiles, AWorkspaceOf300CharactersWorksForTheProgramsOwnFiles) {
    TempDir tmp;
    std::string dir = tmp.path();
    while (utf16Length(dir) < 300 - 41) dir = joinPath({dir, "Field Kit J\xc3\xbcrgen"});
    dir = joinPath({dir, kWorkspaceFolderName});
    ASSERT_GE(utf16Length(dir), 300u);

    Error err = ensurePayloadInto(dir);
    ASSERT_FALSE(err) << err.text();
    const Workspace ws = workspaceAt(dir, tmp.path());
    ASSERT_TRUE(pathExists(joinPath({ws.sketchDir, "Korva_Tallybox_NodeMCU.ino"})));

    // The job files: written whole, replaced through a rename, appended to.
    ASSERT_FALSE(writeFile(ws.jobFile + ".part", "{\"port\":\"COM5\"}\n", 0644));
    ASSERT_FALSE(renameFile(ws.jobFile + ".part", ws.jobFile));
    EXPECT_EQ(readFile(ws.jobFile).value, "{\"port\":\"COM5\"}\n");
    {
        OutFile log;
        ASSERT_FALSE(log.openAppend(ws.logFile, 0644));
        ASSERT_FALSE(log.write("one line\r\n"));
    }
    FileReader reader;
    ASSERT_FALSE(reader.open(ws.logFile));
    EXPECT_EQ(reader.size(), 10u);
    reader.close();

    // An image cache entry, built, kept, found and listed.
    ImageCache cache(ws.cacheDir, 5);
    const std::string digest(64, 'a');
    Result<std::string> build = cache.startBuild(digest);
    ASSERT_FALSE(build.err) << build.err.text();
    ASSERT_FALSE(writeFile(joinPath({build.value, "Korva_Tallybox_NodeMCU.ino.bin"}), "image", 0644));
    Result<std::string> entry = cache.keepBuild(digest, "recipe\n");
    ASSERT_FALSE(entry.err) << entry.err.text();
    EXPECT_EQ(cache.find(digest), entry.value);
    Result<std::vector<DirEntry>> listed = listDir(entry.value);
    ASSERT_FALSE(listed.err) << listed.err.text();
    EXPECT_EQ(listed.value.size(), 2u);  // the image and entry.txt

    // And all of it removed again.
    ASSERT_FALSE(removeFile(ws.jobFile));
    EXPECT_FALSE(pathExists(ws.jobFile));
    err = removeTree(dir);
    ASSERT_FALSE(err) << err.text();
    EXPECT_FALSE(pathExists(dir));
}

#ifdef _WIN32
// The long form is made from any path the program is given: a relative one
// and one with forward slashes name the same file.
TEST(LongPathFiles, RelativeAndSlashedPathsNameTheSameFile) {
    TempDir tmp;
    std::string slashed = tmp.file("a\\b\\c.txt");
    for (char& c : slashed)
        if (c == '\\') c = '/';
    ASSERT_FALSE(makeDirs(tmp.file("a\\b"), 0755));
    ASSERT_FALSE(writeFile(slashed, "slashed", 0644));
    EXPECT_EQ(readFile(tmp.file("a\\b\\c.txt")).value, "slashed");
    EXPECT_EQ(readFile(tmp.file("a\\.\\x\\..\\b\\c.txt")).value, "slashed");
}
#endif
