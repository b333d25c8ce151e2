// Provisioning against the loopback HTTPS server (support/test_server.h).
// Natively this exercises libcurl, under Wine WinHTTP; both trust the server
// through the installed test CA only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/path.h"
#include "engine/toolchain/provision.h"
#include "engine/toolchain/toolset.h"
#include "platform/fs.h"
#include "platform/sha256.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/zip_writer.h"

namespace {

#ifdef _WIN32
// Searched for in the error text when the server's certificate is not trusted; the two HTTP
// libraries word that failure differently.
const char* kUntrusted = "secur";  // secure channel or security error
#else
const char* kUntrusted = "certificate";
#endif

// The hash function reads a file, so the bytes take a detour through a temporary one. The write
// returns an Error that is true on failure, hence EXPECT_FALSE for success here and below.
std::string sha256Of(const std::string& bytes) {
    TempDir tmp;
    EXPECT_FALSE(writeFile(tmp.file("bytes"), bytes, 0644));
    return sha256File(tmp.file("bytes")).value;
}

// A loopback port where nothing is expected to listen, so a request sent there fails and a test
// that expects no request would notice it.
const std::string kUnreachable = "https://127.0.0.1:1/arduino-cli.zip";

// Gives each test a server with one good archive and two ways to configure its check: makersList()
// leaves the digest to a published checksum list, pinned() puts it into the settings.
class Provision : public ::testing::Test {
protected:
    void SetUp() override {
        server = TestServer::fromEnv();
        // FAIL returns from SetUp, and gtest does not run the test body after a fatal failure
        // there.
        if (!server.ready())
            FAIL() << "no test HTTPS server; run the tests through scripts/with-test-server.sh (make test does)";
        // The tool has to stand at the top of the archive. The folder entry and the file of 100000
        // bytes show that the rest is unpacked as well.
        goodZip = makeZip({zipFile("arduino-cli.exe", "MZ the tool"), zipUnixDir("docs/"),
                           zipFile("docs/readme.txt", std::string(100000, 'r'))});
        server.publish(fixtureName("good.zip"), goodZip);
        goodDigest = sha256Of(goodZip);
        // A SHA-256 has 64 hex digits; this stops the test early if hashing failed and gave an
        // empty text.
        ASSERT_EQ(goodDigest.size(), 64u);
    }

    // Settings whose digest comes from the checksum list of the pinned
    // release published under prefix, with the good archive beside the
    // list under the release's name.
    ToolSettings makersList(const std::string& prefix, const std::string& digest) {
        const std::string v = kToolset.cliVersion;
        // The Linux archive comes first in the list, so the digest has to be looked up by file
        // name and not taken from the first line.
        server.publish(fixtureName(prefix) + "/" + v + "-checksums.txt",
                       "0000000000000000000000000000000000000000000000000000000000000000  "
                       "arduino-cli_" + v + "_Linux_64bit.tar.gz\n" +
                           digest + "  arduino-cli_" + v + "_Windows_64bit.zip\n");
        server.publish(fixtureName(prefix) + "/arduino-cli_" + v + "_Windows_64bit.zip", goodZip);
        ToolSettings s;
        // cliDownloadUrl stays empty, and then the archive is fetched from this same base address.
        // The address ends in a slash because file names are appended to it directly.
        s.cliChecksumBaseUrl = server.url + "/files/" + fixtureName(prefix) + "/";
        return s;
    }

    ToolSettings pinned(const std::string& url, const std::string& digest) {
        ToolSettings s;
        s.cliDownloadUrl = url;
        s.cliSha256 = digest;
        // A digest in the settings makes the list unnecessary. A run that asked for the list all
        // the same would fail at this address.
        s.cliChecksumBaseUrl = "https://127.0.0.1:1/never-asked/";
        return s;
    }

    std::string pinnedArchiveName() const { return std::string("arduino-cli_") + kToolset.cliVersion + "_Windows_64bit.zip"; }

    TestServer server;
    std::string goodZip;
    std::string goodDigest;
};

// One run in a fresh folder. The members are initialised in the order they are declared, and the
// paths below are built from work, so work has to stay first.
struct ToolsRun {
    TempDir work;
    Workspace ws = workspaceAt(work.path(), "");
    std::vector<std::string> log;
    std::string tools = work.file("tools");
    std::string exe = joinPath({tools, "arduino-cli.exe"});
    std::string archive = joinPath({tools, "arduino-cli.zip"});

    LogSink sink() {
        // The sink keeps a pointer to this object, so the ToolsRun has to outlive it.
        return [this](std::string_view line) { log.emplace_back(line); };
    }
    Result<std::string> provision(const ToolSettings& s) { return provisionArduinoCLI(ws, sink(), s); }
};

TEST_F(Provision, DownloadsThePinnedReleaseChecksAgainstTheMakersListAndUnpacks) {
    ToolSettings s = makersList("ok", goodDigest);
    ToolsRun run;
    Result<std::string> r = run.provision(s);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value, run.exe);
    // The whole log is compared: the folder entry docs/ gives no line, and the file inside it is
    // reported without its folder.
    EXPECT_EQ(run.log, (std::vector<std::string>{"Downloading: " + s.cliChecksumBaseUrl + pinnedArchiveName(),
                                                 "Extracted: arduino-cli.exe", "Extracted: readme.txt"}));
    EXPECT_EQ(readFile(run.exe).value, "MZ the tool");
    EXPECT_EQ(readFile(joinPath({run.tools, "docs", "readme.txt"})).value, std::string(100000, 'r'));
    EXPECT_TRUE(readFile(run.archive).value == goodZip);
    // Success also records the version; a later run compares that record with the pinned release.
    EXPECT_EQ(installedCliVersion(run.ws), kToolset.cliVersion);

    // The next flash finds it and sends no request (the address is dead).
    run.log.clear();
    s.cliDownloadUrl = kUnreachable;
    r = run.provision(s);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(run.log, std::vector<std::string>{"Arduino CLI found: " + run.exe});
}

TEST_F(Provision, AToolRecordedAsAnotherReleaseIsReplacedByThePinnedOne) {
    ToolSettings s = makersList("replace", goodDigest);
    ToolsRun run;
    ASSERT_FALSE(makeDirs(run.tools, 0755));
    ASSERT_FALSE(writeFile(run.exe, "MZ an older tool", 0666));
    // It is this record that causes the replacement. A tool without one is accepted as it is, as
    // the test for any entry named like the tool shows.
    ASSERT_FALSE(writeFile(cliStampPath(run.ws), "1.2.0\n", 0666));
    Result<std::string> r = run.provision(s);
    ASSERT_FALSE(r.err) << r.err.text();
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log[0], "Arduino CLI 1.2.0 in " + run.tools + " is not the pinned " + kToolset.cliVersion +
                              ": replacing it");
    EXPECT_EQ(readFile(run.exe).value, "MZ the tool");
    EXPECT_EQ(installedCliVersion(run.ws), kToolset.cliVersion);
}

TEST_F(Provision, AGivenAddressIsFetchedAsItIsAndCheckedAgainstThePinnedRelease) {
    // Through a redirect: only the final answer counts.
    ToolSettings s = makersList("given", goodDigest);
    // Just the archive's address is replaced, and the checksum list is still asked. The list has
    // no line for good.zip, so the digest is found under the pinned archive's name.
    s.cliDownloadUrl = server.url + "/redirect/" + fixtureName("good.zip");
    ToolsRun run;
    Result<std::string> r = run.provision(s);
    ASSERT_FALSE(r.err) << r.err.text();
    ASSERT_FALSE(run.log.empty());
    // The log names the address as it was given, not the one the redirect leads to.
    EXPECT_EQ(run.log[0], "Downloading: " + s.cliDownloadUrl);
    EXPECT_EQ(readFile(run.exe).value, "MZ the tool");
}

TEST_F(Provision, PinnedDigestIsComparedWithoutRegardToCase) {
    std::string upper = goodDigest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ToolsRun run;
    Result<std::string> r = run.provision(pinned(server.url + "/files/" + fixtureName("good.zip"), upper));
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(readFile(run.exe).value, "MZ the tool");
}

// Neither the content nor the kind of the entry is examined: an empty file or a folder of that
// name is enough to skip the download.
TEST_F(Provision, AnyEntryNamedLikeTheToolCountsAsPresent) {
    for (bool asDir : {false, true}) {
        SCOPED_TRACE(asDir ? "directory" : "file");
        ToolsRun run;
        ASSERT_FALSE(makeDirs(run.tools, 0755));
        if (asDir) ASSERT_FALSE(makeDirs(run.exe, 0755));
        else ASSERT_FALSE(writeFile(run.exe, "", 0666));
        // The public entry point, with the built-in settings: no request goes out.
        Result<std::string> r = ensureArduinoCLI(run.ws, run.sink());
        ASSERT_FALSE(r.err) << r.err.text();
        EXPECT_EQ(r.value, run.exe);
        EXPECT_EQ(run.log, std::vector<std::string>{"Arduino CLI found: " + run.exe});
        EXPECT_FALSE(pathExists(run.archive));
    }
}

// Every way a provisioning can fail: the error, what becomes of an archive
// left by an earlier attempt, and never an unpacked tool.
TEST_F(Provision, FailuresLeaveNoToolBehind) {
    // What the archive's file holds after the failure, which tells how far the run came: still the
    // earlier file, an empty one, the first part of good.zip, all of good.zip, or the zip that the
    // case itself served.
    enum Archive { kOld, kEmpty, kPartial, kDownloaded, kOtherZip };
    struct Case {
        const char* label;
        ToolSettings settings;
        std::vector<std::string> errorParts;
        Archive archive;
        std::string servedZip;  // for kOtherZip
    };
    // With this digest the 204 case gets past the checksum and fails at unpacking, as an empty
    // file is no zip.
    const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const std::string wrongDigest(64, 'a');
    const std::string files = server.url + "/files/";
    const std::string good = files + fixtureName("good.zip");

    // The tool follows the climbing entry, and it must not appear on disk either, although its own
    // name is harmless.
    std::string climbing = makeZip({zipFile("readme.txt", "ok"), zipFile("../escaped.txt", "evil"),
                                    zipFile("arduino-cli.exe", "MZ the tool")});
    server.publish(fixtureName("climbing.zip"), climbing);
    std::string noTool = makeZip({zipUnixDir("bin/"), zipFile("bin/arduino-cli.exe", "MZ in a sub-folder")});
    server.publish(fixtureName("notool.zip"), noTool);
    std::string damaged = makeZip({zipFile("arduino-cli.exe", "MZ the tool")});
    // An end record without a comment has 22 bytes, with the offset in its bytes 16 to 19. The
    // fifth byte from the end is the second of them, so flipping 0x40 there moves the offset by
    // 0x4000, or 16384, far past the end of this small file.
    damaged[damaged.size() - 5] ^= 0x40;  // the end record's directory offset
    server.publish(fixtureName("damaged.zip"), damaged);

    // Here the archive comes from a good address but its list is nowhere. The archive is fetched
    // before the list, so it is left on disk and the error names its digest beside the list's 404.
    ToolSettings listMissing = makersList("noline", goodDigest);
    listMissing.cliDownloadUrl = good;
    listMissing.cliChecksumBaseUrl = files + fixtureName("no-lists") + "/";
    // Without a given address the archive itself is looked for under the base address, so this run
    // already ends at the download and does not reach the list.
    ToolSettings archiveMissing = makersList("noarchive", goodDigest);
    archiveMissing.cliChecksumBaseUrl = files + fixtureName("no-archives") + "/";
    const std::string listName = std::string(kToolset.cliVersion) + "-checksums.txt";

    // The old archive is replaced once a 2xx answer arrives. A 404, a refused connection or an
    // untrusted server leaves it alone, a 204 leaves an empty file, and a body cut short leaves
    // what had come. A malformed digest is noticed after the download, like one that differs.
    Case cases[] = {
        {"404", pinned(server.url + "/status/404", goodDigest), {"download failed: 404 Not Found"}, kOld, ""},
        {"reason phrase as received",
         pinned(server.url + "/status/503/Down%20For%20Maintenance", goodDigest),
         {"download failed: 503 Down For Maintenance"},
         kOld,
         ""},
        {"redirect to a 404", pinned(server.url + "/redirect/" + fixtureName("absent.zip"), goodDigest),
         {"download failed: 404 Not Found"}, kOld, ""},
        {"204 without a body", pinned(server.url + "/status/204", emptyDigest), {"not a valid zip file"}, kEmpty, ""},
        {"body cut short", pinned(server.url + "/truncated/" + fixtureName("good.zip"), goodDigest), {"GET ", "remaining"},
         kPartial, ""},
        {"refused connection", pinned(kUnreachable, goodDigest), {"GET " + kUnreachable}, kOld, ""},
        {"untrusted certificate", pinned(server.untrustedUrl + "/files/" + fixtureName("good.zip"), goodDigest),
         {"GET " + server.untrustedUrl, kUntrusted}, kOld, ""},
        {"pinned digest differs", pinned(good, wrongDigest), {goodDigest, wrongDigest}, kDownloaded, ""},
        {"maker's list differs", makersList("wrong", wrongDigest), {goodDigest, wrongDigest, listName},
         kDownloaded, ""},
        {"release's archive missing", archiveMissing,
         {"download failed: 404 Not Found"}, kOld, ""},
        {"checksum list missing", listMissing, {goodDigest, "no-lists/" + listName, "404 Not Found"},
         kDownloaded, ""},
        {"pinned digest malformed", pinned(good, "12345"), {goodDigest, "12345"}, kDownloaded, ""},
        {"entry climbing out", pinned(files + fixtureName("climbing.zip"), sha256Of(climbing)),
         {"\"../escaped.txt\""}, kOtherZip, climbing},
        {"no tool at the top", pinned(files + fixtureName("notool.zip"), sha256Of(noTool)),
         {"arduino-cli.exe not found after download/extract"}, kOtherZip, noTool},
        {"damaged archive", pinned(files + fixtureName("damaged.zip"), sha256Of(damaged)), {"not a valid zip file"},
         kOtherZip, damaged},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        ToolsRun run;
        ASSERT_FALSE(makeDirs(run.tools, 0755));
        // This stands in for an earlier download, so that a run that fails before writing can be
        // told from one that has replaced the file.
        ASSERT_FALSE(writeFile(run.archive, "an archive from an earlier attempt", 0666));

        Result<std::string> r = run.provision(c.settings);
        ASSERT_TRUE(r.err);
        EXPECT_TRUE(r.value.empty());
        for (const std::string& part : c.errorParts)
            EXPECT_NE(r.err.text().find(part), std::string::npos) << "\"" << part << "\" not in: " << r.err.text();
        EXPECT_FALSE(pathExists(run.exe));
        EXPECT_FALSE(pathExists(cliStampPath(run.ws)));
        // An entry "../escaped.txt" unpacked in tools would land here, one level above it.
        EXPECT_FALSE(pathExists(run.work.file("escaped.txt")));
        std::string archive = readFile(run.archive).value;
        ASSERT_FALSE(run.log.empty());
        const bool given = !c.settings.cliDownloadUrl.empty();
        // The address is logged before the request goes out, so the line is there even when the
        // connection is refused.
        EXPECT_EQ(run.log[0], "Downloading: " + (given ? c.settings.cliDownloadUrl
                                                       : c.settings.cliChecksumBaseUrl + pinnedArchiveName()));

        switch (c.archive) {
        case kOld: EXPECT_EQ(archive, "an archive from an earlier attempt"); break;
        case kEmpty: EXPECT_EQ(archive, ""); break;
        case kPartial:
            // Shorter than the whole, and equal to its beginning byte for byte.
            EXPECT_LT(archive.size(), goodZip.size());
            EXPECT_TRUE(goodZip.compare(0, archive.size(), archive) == 0);
            break;
        case kDownloaded:
            EXPECT_TRUE(archive == goodZip);
            // The one line is the download's; unpacking would have added a line for a file.
            EXPECT_EQ(run.log.size(), 1u);  // not unpacked
            break;
        case kOtherZip: EXPECT_TRUE(archive == c.servedZip); break;
        }
    }
}

TEST_F(Provision, ToolsFolderThatCannotBeMadeIsAnError) {
    ToolsRun run;
    // A file under the folder's name makes creating the folder fail on each platform without a
    // change of permissions. The empty log checked below shows that the run ends before it
    // announces a download.
    ASSERT_FALSE(writeFile(run.tools, "a file where the folder belongs", 0644));
    Result<std::string> r = run.provision(pinned(server.url + "/files/" + fixtureName("good.zip"), goodDigest));
    ASSERT_TRUE(r.err);
    EXPECT_NE(r.err.text().find(run.tools), std::string::npos) << r.err.text();
    EXPECT_TRUE(run.log.empty());
}

}  // namespace
