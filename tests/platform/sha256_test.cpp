/*
 * Holds the two SHA-256 calls, one reading a file and one taking bytes in memory, to the same
 * fixed digests, and checks that a file that does not exist gives an error value.
 */
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/sha256.h"
#include "support/temp_dir.h"

namespace {

TEST(Sha256, KnownDigestsOfFilesAndBytes) {
    struct Case {
        std::string content;
        const char* digest;
    };
    // Digests are compared as text, so a result must be 64 lower-case hex digits. Empty content
    // has a digest of its own and is no error.
    Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Longer than one read of the file.
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        ASSERT_FALSE(writeFile(tmp.file("f"), c.content, 0644));
        Result<std::string> r = sha256File(tmp.file("f"));
        ASSERT_FALSE(r.err) << r.err.text();
        EXPECT_EQ(r.value, c.digest) << c.content.size() << " bytes";
        Result<std::string> bytes = sha256Bytes(c.content);
        ASSERT_FALSE(bytes.err) << bytes.err.text();
        EXPECT_EQ(bytes.value, c.digest) << c.content.size() << " bytes in memory";
    }
}

TEST(Sha256File, MissingFileIsAnError) {
    TempDir tmp;
    Result<std::string> r = sha256File(tmp.file("missing.zip"));
    ASSERT_TRUE(r.err);
    EXPECT_NE(r.err.text().find("missing.zip"), std::string::npos) << r.err.text();
}

}  // namespace
