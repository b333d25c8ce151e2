/*
 * Checks how the expected SHA-256 of the Arduino CLI archive is found. The archive's name is built
 * from the version, and that name picks one line out of the maker's checksum list. A digest pinned
 * in the settings takes the place of the list, just as a given download address takes the place of
 * the one built from the base URL. The list is passed in as text, so no download is needed.
 */
#include <gtest/gtest.h>

#include "engine/toolchain/cli_checksum.h"

namespace {

// The maker's list for 1.3.1, in its own format (digests other than the
// Windows zip's shortened to what the parser needs to see).
const char* kList131 =
    "0b6fd3c1e58e3a0a43a2b3c8e7e8e1c0a3b2f4d1c2e3f4a5b6c7d8e9f0a1b2c3  arduino-cli_1.3.1_Linux_64bit.tar.gz\n"
    "cfece6f356fdc9ca003cc3f0a488470030719c8e0e7bfce5e42ac9410d87441f  arduino-cli_1.3.1_Windows_64bit.zip\n"
    "1111111111111111111111111111111111111111111111111111111111111111  arduino-cli_1.3.1_Windows_32bit.zip\n";

TEST(CliArchiveName, FollowsTheMakersNaming) {
    EXPECT_EQ(cliArchiveName("1.3.1"), "arduino-cli_1.3.1_Windows_64bit.zip");
}

TEST(ChecksumFromList, FindsTheLineNamingTheFile) {
    struct Case {
        std::string list;
        const char* digest;  // nullptr: an error
        const char* error;
    };
    const std::string digest = "cfece6f356fdc9ca003cc3f0a488470030719c8e0e7bfce5e42ac9410d87441f";
    // Accepted are either letter case, a blank, tab or asterisk before the name, CR LF, empty
    // lines and a missing last newline. The name must match to its end, so ".zip.sig" is no match.
    Case cases[] = {
        {kList131, digest.c_str(), ""},
        {"CFECE6F356FDC9CA003CC3F0A488470030719C8E0E7BFCE5E42AC9410D87441F *arduino-cli_1.3.1_Windows_64bit.zip\r\n",
         digest.c_str(), ""},
        {"\n\n" + digest + "\tarduino-cli_1.3.1_Windows_64bit.zip", digest.c_str(), ""},
        {digest + "  arduino-cli_1.3.1_Windows_64bit.zip.sig\n", nullptr, "no line for"},
        {digest + "  arduino-cli_1.3.1_Windows_32bit.zip\n", nullptr, "no line for"},
        {"cfece6f3  arduino-cli_1.3.1_Windows_64bit.zip\n", nullptr, "no valid SHA-256"},
        {"", nullptr, "no line for"},
    };
    for (const Case& c : cases) {
        Result<std::string> r = checksumFromList(c.list, "arduino-cli_1.3.1_Windows_64bit.zip");
        if (c.digest) {
            ASSERT_FALSE(r.err) << c.list << ": " << r.err.text();
            // The list may be in capitals, but the result is in lower case, so callers can compare
            // digests as plain text.
            EXPECT_EQ(r.value, c.digest);
        } else {
            ASSERT_TRUE(r.err) << c.list;
            EXPECT_NE(r.err.text().find(c.error), std::string::npos) << r.err.text();
            EXPECT_NE(r.err.text().find("arduino-cli_1.3.1_Windows_64bit.zip"), std::string::npos);
        }
    }
}

TEST(ExpectedCliDigest, PinnedDigestReplacesTheList) {
    ToolSettings s;
    // Nothing is expected to answer at this address, so a lookup of the list would end in an error
    // instead of a digest.
    s.cliChecksumBaseUrl = "https://127.0.0.1:1/never-asked/";
    s.cliSha256 = "CFECE6F356FDC9CA003CC3F0A488470030719C8E0E7BFCE5E42AC9410D87441F";
    Result<ExpectedDigest> r = expectedCliDigest(s, "1.3.1");
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value.sha256, "cfece6f356fdc9ca003cc3f0a488470030719c8e0e7bfce5e42ac9410d87441f");
    EXPECT_NE(r.value.source.find("TALLYBOX_CLI_SHA256"), std::string::npos);

    // One is too short, the other has the right length but starts with letters that are not hex.
    // Both give an error quoting the value, with no fall back to the list.
    for (const char* bad : {"cfece6f3", "zzece6f356fdc9ca003cc3f0a488470030719c8e0e7bfce5e42ac9410d87441f"}) {
        s.cliSha256 = bad;
        r = expectedCliDigest(s, "1.3.1");
        ASSERT_TRUE(r.err) << bad;
        EXPECT_NE(r.err.text().find(bad), std::string::npos) << r.err.text();
    }
}

TEST(CliArchiveUrl, ThePinnedReleasesArchiveUnlessAnAddressIsGiven) {
    ToolSettings s;
    s.cliChecksumBaseUrl = "https://downloads.example/arduino-cli";
    EXPECT_EQ(cliArchiveUrl(s, "1.5.1"), "https://downloads.example/arduino-cli/arduino-cli_1.5.1_Windows_64bit.zip");
    // The given address is used whole, without the version or archive name added.
    s.cliDownloadUrl = "https://mirror.example/cli.zip";
    EXPECT_EQ(cliArchiveUrl(s, "1.5.1"), "https://mirror.example/cli.zip");
}

}  // namespace
