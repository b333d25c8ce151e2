// The firmware digest (what an image is built from), the image cache's
// entries (whole or not at all, bounded) and the compile and upload steps
// through the cache, on their own, without a worker process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/fs_path.h"
#include "common/path.h"
#include "engine/image_cache/cached_build.h"
#include "engine/image_cache/firmware_digest.h"
#include "engine/flash/flash_steps.h"
#include "engine/image_cache/image_cache.h"
#include "launcher/job_files.h"
#include "platform/fs.h"
#include "support/default_job.h"
#include "support/temp_dir.h"
#include "support/tool_folders.h"

namespace {

// 64 characters, as long as what firmwareDigest returns. A cache folder is named by the first 16
// only, so A and B share a name while C has its own, and only a comparison of the whole digest
// tells A from B.
const std::string kDigestA(64, 'a');
const std::string kDigestB = std::string(16, 'a') + std::string(48, 'b');  // same folder name as A
const std::string kDigestC(64, 'c');

// A finished compile's output in the build folder of digest.
std::string build(ImageCache& cache, const std::string& digest, const std::vector<std::string>& files) {
    // startBuild makes the folder, so the files can be written straight into it. The checks are
    // EXPECT because gtest's ASSERT returns without a value, which a function returning a string
    // cannot do.
    Result<std::string> dir = cache.startBuild(digest);
    EXPECT_FALSE(dir.err) << dir.err.text();
    for (const std::string& f : files) EXPECT_FALSE(writeFile(joinPath({dir.value, f}), "bytes of " + f, 0644));
    return dir.value;
}

// Directory order is unspecified, hence the sort: callers compare with a list in name order. The
// error_code overloads do not throw, so a folder that is missing or cannot be read gives an empty
// or shorter list.
std::vector<std::string> entriesIn(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(fsPath(dir), ec), end; !ec && it != end; it.increment(ec))
        out.push_back(utf8Path(it->path().filename()));
    std::sort(out.begin(), out.end());
    return out;
}

// The .bin is the file a build cannot be kept without. The .elf is there to show that the other
// files of an entry are checked as well.
const std::vector<std::string> kImages = {"s.ino.bin", "s.ino.elf", "s.ino.map"};

}  // namespace

// Takes one digest through startBuild, the written files and keepBuild, and calls find at each
// stage; an empty string is a miss. The limit of 5 is out of reach here, so nothing is dropped for
// age.
TEST(ImageCache, AKeptBuildIsFoundByItsWholeDigestOnly) {
    TempDir tmp;
    ImageCache cache(tmp.file("cache"), 5);
    EXPECT_EQ(cache.find(kDigestA), "");
    build(cache, kDigestA, kImages);
    EXPECT_EQ(cache.find(kDigestA), "") << "a build folder is no entry";
    Result<std::string> entry = cache.keepBuild(kDigestA, "recipe line\n");
    ASSERT_FALSE(entry.err) << entry.err.text();
    EXPECT_EQ(entry.value, joinPath({tmp.file("cache"), kDigestA.substr(0, 16)}));
    EXPECT_EQ(cache.find(kDigestA), entry.value);
    EXPECT_EQ(readFile(joinPath({entry.value, "s.ino.bin"})).value, "bytes of s.ino.bin");
    EXPECT_EQ(cache.find(kDigestB), "") << "same folder name, other digest";
    // A single name also shows that no build folder stays behind next to the entry.
    EXPECT_EQ(entriesIn(tmp.file("cache")), std::vector<std::string>{kDigestA.substr(0, 16)});
}

// Each case keeps a complete build, damages the entry and expects a miss. The rebuild afterwards
// matters as much: a damaged entry must not stop its digest from being kept again.
TEST(ImageCache, AnEntryThatIsNotWholeIsNotUsed) {
    struct Case {
        const char* what;
        std::vector<std::string> files;                 // what the compile left
        std::function<void(const std::string&)> spoil;  // done to the kept entry
    };
    const Case cases[] = {
        {"entry.txt missing", kImages, [](const std::string& e) { std::remove(joinPath({e, "entry.txt"}).c_str()); }},
        {"an image file missing", kImages,
         [](const std::string& e) { std::remove(joinPath({e, "s.ino.bin"}).c_str()); }},
        {"an image file cut short", kImages,
         [](const std::string& e) { (void)writeFile(joinPath({e, "s.ino.elf"}), "bytes", 0644); }},
        {"entry.txt cut short", kImages,
         [](const std::string& e) {
             // Keeps only the text before the first "digest". If the word were absent, find would
             // give npos, substr would keep the whole text, and the entry would still be found, so
             // the check for a miss would fail.
             std::string text = readFile(joinPath({e, "entry.txt"})).value;
             (void)writeFile(joinPath({e, "entry.txt"}), text.substr(0, text.find("digest")), 0644);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        ImageCache cache(tmp.file("cache"), 5);
        build(cache, kDigestA, c.files);
        Result<std::string> entry = cache.keepBuild(kDigestA, "");
        ASSERT_FALSE(entry.err) << entry.err.text();
        c.spoil(entry.value);
        EXPECT_EQ(cache.find(kDigestA), "");
        // A new build of the same digest replaces it.
        build(cache, kDigestA, kImages);
        entry = cache.keepBuild(kDigestA, "");
        ASSERT_FALSE(entry.err) << entry.err.text();
        EXPECT_EQ(cache.find(kDigestA), entry.value);
    }
}

TEST(ImageCache, ABuildWithoutAFirmwareImageIsNotKept) {
    TempDir tmp;
    ImageCache cache(tmp.file("cache"), 5);
    // The refusal comes from keepBuild, once it sees that none of the files is a .bin; starting
    // the build and writing into it succeed.
    build(cache, kDigestA, {"s.ino.elf", "s.ino.map"});
    Result<std::string> entry = cache.keepBuild(kDigestA, "");
    ASSERT_TRUE(entry.err);
    EXPECT_NE(entry.err.text().find("no firmware image"), std::string::npos) << entry.err.text();
    EXPECT_EQ(cache.find(kDigestA), "");
}

TEST(ImageCache, TheOldestBuiltGoFirstAndLeftoversWithThem) {
    TempDir tmp;
    const std::string dir = tmp.file("cache");
    // With room for two entries, the builds d, e, f, g are kept in that order: f pushes out d, and
    // g pushes out e.
    ImageCache cache(dir, 2);
    // A compile that never finished, for other settings.
    build(cache, kDigestC, {"s.ino.bin"});
    std::vector<std::string> digests;
    // The std::string matters: a loop over the bare literal would also visit its closing NUL and
    // build a fifth digest.
    for (char c : std::string("defg")) {
        digests.push_back(std::string(64, c));
        build(cache, digests.back(), kImages);
        ASSERT_FALSE(cache.keepBuild(digests.back(), "").err);
    }
    EXPECT_EQ(cache.find(digests[0]), "");
    EXPECT_EQ(cache.find(digests[1]), "");
    EXPECT_NE(cache.find(digests[2]), "");
    EXPECT_NE(cache.find(digests[3]), "");
    // The exact list also shows that the unfinished build folder of C is gone, which find alone
    // could not tell.
    EXPECT_EQ(entriesIn(dir), (std::vector<std::string>{digests[2].substr(0, 16), digests[3].substr(0, 16)}));
    // Building one again makes it the newest.
    build(cache, digests[2], kImages);
    // Keeping f again puts it behind g in age, so when A arrives it is g that goes. Without the
    // renewal f would be dropped. The expected list has A first only because entriesIn sorts by
    // name.
    ASSERT_FALSE(cache.keepBuild(digests[2], "").err);
    build(cache, kDigestA, kImages);
    ASSERT_FALSE(cache.keepBuild(kDigestA, "").err);
    EXPECT_EQ(entriesIn(dir), (std::vector<std::string>{kDigestA.substr(0, 16), digests[2].substr(0, 16)}));
}

// ---------------------------------------------------------------------------
// What goes into the digest
// ---------------------------------------------------------------------------

TEST(FirmwareDigest, InstalledVersionsComeFromTheToolsFolderLayout) {
    TempDir tmp;
    ToolFoldersSetup folders(tmp.file("arduino"));
    // The core name vendor:architecture becomes packages/vendor/hardware/architecture, with one
    // folder per version below it. The test writes there by hand to make the half-installed
    // states.
    const std::string hw = joinPath({folders.data, "packages", "esp32", "hardware", "esp32"});

    Result<std::string> v = installedCoreVersion(folders.data, "esp32:esp32");
    EXPECT_EQ(v.err.text(), "board core esp32:esp32 is not installed in " + folders.data);
    folders.installCore("esp32:esp32", "3.0.7");
    v = installedCoreVersion(folders.data, "esp32:esp32");
    ASSERT_FALSE(v.err) << v.err.text();
    EXPECT_EQ(v.value, "3.0.7");
    // A version folder without platform.txt is no installed core.
    ASSERT_FALSE(makeDirs(joinPath({hw, "3.1.0"}), 0755));
    EXPECT_EQ(installedCoreVersion(folders.data, "esp32:esp32").value, "3.0.7");
    // An empty platform.txt is enough, as its presence counts and not its content. Now 3.0.7 and
    // 3.1.0 are both installed, and the answer is an error listing them, not the newer one.
    ASSERT_FALSE(writeFile(joinPath({hw, "3.1.0", "platform.txt"}), "", 0644));
    v = installedCoreVersion(folders.data, "esp32:esp32");
    EXPECT_EQ(v.err.text(),
              "board core esp32:esp32 is installed in more than one version in " + folders.data + ": 3.0.7, 3.1.0");
    EXPECT_TRUE(installedCoreVersion("", "esp32:esp32").err);

    struct LibCase {
        const char* what;
        const char* properties;  // nullptr: no library folder
        std::string version;     // empty: an error
    };
    const LibCase libs[] = {
        {"not installed", nullptr, ""},
        {"plain", "name=Ethernet\nversion=2.0.2\nauthor=Arduino\n", "2.0.2"},
        {"CR LF and blanks", "name=Ethernet\r\nversion= 2.0.3 \r\n", "2.0.3"},
        {"no version line", "name=Ethernet\nsentence=x\n", ""},
        {"empty version", "name=Ethernet\nversion=\n", ""},
    };
    for (const LibCase& c : libs) {
        SCOPED_TRACE(c.what);
        const std::string dir = joinPath({folders.user, "libraries", "Ethernet"});
        std::error_code ec;
        // Each case starts without the library folder, so a null properties pointer means a
        // missing library whatever case ran before it.
        std::filesystem::remove_all(fsPath(dir), ec);
        if (c.properties) {
            ASSERT_FALSE(makeDirs(dir, 0755));
            ASSERT_FALSE(writeFile(joinPath({dir, "library.properties"}), c.properties, 0644));
        }
        Result<std::string> lib = installedLibraryVersion(folders.user, "Ethernet");
        if (c.version.empty()) {
            EXPECT_TRUE(lib.err);
        } else {
            ASSERT_FALSE(lib.err) << lib.err.text();
            // Blanks and the CR around the value are trimmed, so "version= 2.0.3 " with a CR LF
            // ending gives "2.0.3". Left in, they would become part of the version that goes into
            // the digest.
            EXPECT_EQ(lib.value, c.version);
        }
    }
    EXPECT_TRUE(installedLibraryVersion("", "Ethernet").err);
}

// Changes one input at a time and expects a digest not seen before. An input left out of the
// recipe would let a job upload an image built from other settings.
TEST(FirmwareDigest, EveryInputChangesTheDigest) {
    TempDir tmp;
    const std::string sketch = tmp.file("Korva_Tallybox_NodeMCU");
    ASSERT_FALSE(makeDirs(sketch, 0755));
    ASSERT_FALSE(writeFile(joinPath({sketch, "Korva_Tallybox_NodeMCU.ino"}), "void setup() {}\n", 0644));
    ASSERT_FALSE(writeFile(joinPath({sketch, "config_generated.h"}), "#define KORVA_RELAY_PIN 14\n", 0644));
    // The two empty fields are the library and its version, for a board that needs none; the last
    // is the version of the command line tool.
    const FirmwareInputs base{sketch, "esp8266:esp8266:nodemcuv2", "esp8266:esp8266", "3.1.2", "", "", "1.5.1"};
    // Works in the two steps the cache depends on: firmwareRecipe turns the inputs and the
    // sketch's files into text, and firmwareDigest hashes that text. The files are read again on
    // each call, so edits on disk count.
    auto digestOf = [](const FirmwareInputs& in) {
        Result<std::string> recipe = firmwareRecipe(in);
        EXPECT_FALSE(recipe.err) << recipe.err.text();
        Result<std::string> d = firmwareDigest(recipe.value);
        EXPECT_FALSE(d.err) << d.err.text();
        EXPECT_EQ(d.value.size(), 64u);
        return d.value;
    };
    const std::string first = digestOf(base);
    EXPECT_EQ(digestOf(base), first) << "the same inputs give the same digest";

    std::set<std::string> seen = {first};
    // insert reports false for a digest already in the set, so each new one is compared with all
    // earlier ones, not just with the first.
    auto expectNew = [&](const char* what, const FirmwareInputs& in) {
        EXPECT_TRUE(seen.insert(digestOf(in)).second) << what;
    };
    FirmwareInputs in = base;
    in.fqbn = "esp32:esp32:esp32";
    expectNew("board", in);
    in = base;
    in.coreVersion = "3.1.3";
    expectNew("core version", in);
    in = base;
    in.cliVersion = "1.5.0";
    expectNew("tool version", in);
    in = base;
    in.library = "Ethernet";
    in.libraryVersion = "2.0.2";
    expectNew("library", in);
    // No reset to base here: the library stays, so only its version differs from the digest
    // before.
    in.libraryVersion = "2.0.3";
    expectNew("library version", in);
    // From here on the inputs stay at base and the files on disk change instead. The edits add up,
    // which is fine because the set remembers each earlier state.
    ASSERT_FALSE(writeFile(joinPath({sketch, "config_generated.h"}), "#define KORVA_RELAY_PIN 5\n", 0644));
    expectNew("header", base);
    ASSERT_FALSE(writeFile(joinPath({sketch, "Korva_Tallybox_NodeMCU.ino"}), "void setup() { }\n", 0644));
    expectNew("sketch", base);
    ASSERT_FALSE(makeDirs(joinPath({sketch, "src"}), 0755));
    ASSERT_FALSE(writeFile(joinPath({sketch, "src", "extra.h"}), "", 0644));
    expectNew("a file in a subfolder", base);

    Result<std::string> recipe = firmwareRecipe(base);
    // A file's line holds its path below the sketch folder, with a forward slash on any platform,
    // then its size and its SHA-256.
    EXPECT_NE(recipe.value.find("\nfile src/extra.h 0 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"),
              std::string::npos)
        << recipe.value;
    EXPECT_TRUE(firmwareRecipe({tmp.file("missing"), "x", "y", "z", "", "", ""}).err);
}

// ---------------------------------------------------------------------------
// The compile and upload steps through the cache
// ---------------------------------------------------------------------------

TEST(CachedBuild, AKeptImageSkipsTheCompileAndFeedsTheUpload) {
    TempDir tmp;
    ToolFoldersSetup folders(tmp.file("arduino"));
    folders.installCore("esp8266:esp8266", "3.1.2");
    FlashJob cfg = defaultJob(Board::Esp8266, Network::WiFi, "COM4");
    cfg.workspace = workspaceAt(tmp.file("ws"), "");
    cfg.workspace.toolFolders = folders.toolFolders();
    const std::string statusPath = tmp.file("status.json");
    const StatusSink status = statusFileSink(statusPath);
    const std::string sketch = cfg.workspace.sketchDir;
    ASSERT_FALSE(makeDirs(sketch, 0755));
    ASSERT_FALSE(writeFile(joinPath({sketch, "config_generated.h"}), "#define KORVA_LAN_MODE 0\n", 0644));
    std::vector<std::string> logged;
    const LogSink log = [&](std::string_view line) { logged.emplace_back(line); };
    // Makes new steps on each call, because shouldRun rewrites the arguments of the step it is
    // given.
    auto steps = [&] {
        std::vector<ToolStep> all = toolSteps(cfg, "idx");
        return std::vector<ToolStep>(all.end() - 2, all.end());  // compile, upload
    };
    const std::string cache = joinPath({cfg.workspace.dir, "cache"});

    // First job: the compile writes into a build folder, which is kept.
    std::string entry;
    {
        CachedBuild b(cfg, log, status);
        std::vector<ToolStep> s = steps();
        // shouldRun puts --output-dir and the build folder in at positions 3 and 4, which moves
        // the sketch to 5. The test then writes the image there in place of the compiler, and
        // stepDone turns that folder into an entry.
        ASSERT_TRUE(b.shouldRun(s[0]));
        ASSERT_EQ(s[0].args.size(), 8u);
        EXPECT_EQ(s[0].args[3], "--output-dir");
        const std::string buildDir = s[0].args[4];
        EXPECT_EQ(parentPath(buildDir), cache);
        EXPECT_EQ(s[0].args[5], sketch);
        ASSERT_FALSE(writeFile(joinPath({buildDir, "Korva_Tallybox_NodeMCU.ino.bin"}), "image", 0644));
        b.stepDone(s[0]);
        ASSERT_TRUE(b.shouldRun(s[1]));
        ASSERT_EQ(s[1].args.size(), 10u);
        EXPECT_EQ(s[1].args[5], "--input-dir");
        entry = s[1].args[6];
        EXPECT_EQ(parentPath(entry), cache);
        EXPECT_EQ(s[1].args[7], sketch);
        // front() on an empty vector would be undefined, but gtest evaluates the streamed message
        // only when the check fails, and then there is a line.
        EXPECT_TRUE(logged.empty()) << logged.front();
    }
    // Second job, same settings: no compile; the upload takes the entry.
    {
        writeStatus(statusPath, "running", "Compiling firmware", 0);
        CachedBuild b(cfg, log, status);
        std::vector<ToolStep> s = steps();
        EXPECT_FALSE(b.shouldRun(s[0]));
        EXPECT_EQ(readStatus(statusPath).Message, kUsingBuiltFirmware);
        EXPECT_EQ(logged, std::vector<std::string>{kUsingBuiltFirmware});
        ASSERT_TRUE(b.shouldRun(s[1]));
        EXPECT_EQ(s[1].args[6], entry);
    }
    // Without the core's version there is no digest: the steps run as given,
    // and the log says why.
    {
        logged.clear();
        // Removing the packages makes installedCoreVersion fail, so no digest can be formed
        // although the entry is still in the cache.
        std::filesystem::remove_all(fsPath(joinPath({folders.data, "packages"})));
        CachedBuild b(cfg, log, status);
        std::vector<ToolStep> s = steps();
        const std::vector<ToolStep> given = steps();
        EXPECT_TRUE(b.shouldRun(s[0]));
        // stepDone must do nothing here: there is no build folder to keep, and the upload must not
        // be pointed at one.
        b.stepDone(s[0]);
        EXPECT_TRUE(b.shouldRun(s[1]));
        EXPECT_EQ(s[0].args, given[0].args);
        EXPECT_EQ(s[1].args, given[1].args);
        EXPECT_EQ(logged, std::vector<std::string>{"Firmware cache not used: board core esp8266:esp8266 is not "
                                                   "installed in " + folders.data});
    }
}

TEST(CachedBuild, AWorkspaceTooDeepForTheUploadToolRunsTheStepsAsGiven) {
    TempDir tmp;
    ToolFoldersSetup folders(tmp.file("arduino"));
    folders.installCore("esp8266:esp8266", "3.1.2");
    FlashJob cfg = defaultJob(Board::Esp8266);
    // Image paths one over the limit: the workspace, "/cache", a separator,
    // 16 digits, a separator and the longest image file name (41).
    const size_t room = kLongestToolPath - 41 - 1 - 16 - 1 - 6 - (tmp.path().size() + 1);
    // The limit is 259, so the fixed parts leave 194 for the temp folder, its separator and this
    // name. With a temp path of 50 characters room is 143, the name gets 144, and the image path
    // comes to 260.
    cfg.workspace = workspaceAt(tmp.file(std::string(room + 1, 'w')), "");
    cfg.workspace.toolFolders = folders.toolFolders();
    ASSERT_FALSE(makeDirs(cfg.workspace.sketchDir, 0755));
    std::vector<std::string> logged;
    CachedBuild b(cfg, [&](std::string_view line) { logged.emplace_back(line); }, statusFileSink(tmp.file("status.json")));
    std::vector<ToolStep> s = toolSteps(cfg, "idx");
    // Copied before shouldRun, which edits the step in place; a later copy would compare the
    // arguments with themselves.
    const std::vector<std::string> given = s[2].args;
    EXPECT_TRUE(b.shouldRun(s[2]));
    EXPECT_EQ(s[2].args, given);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Firmware cache not used: the program's folder is too deep for the upload tool (image paths "
                         "of 260 characters)");
}
