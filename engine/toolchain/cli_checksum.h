// The Arduino CLI archive to download, its expected SHA-256, and the check
// of the archive against it.
//
// By default both come from the maker: the release feed names the latest
// release ("tag_name": "v1.3.1"); the archive is that release's
// "<base>arduino-cli_1.3.1_Windows_64bit.zip", and the maker's checksum list
// for it ("<base>1.3.1-checksums.txt") holds one "<sha-256 hex>  <file name>"
// line per file, the line naming the archive giving the digest. A digest
// pinned in the settings replaces feed and list, and goes with the "latest"
// address; an address given in the settings is fetched as it is.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "engine/toolchain/settings.h"

// "v1.3.1" in the feed's tag_name -> "1.3.1".
Result<std::string> releaseVersionFromFeed(std::string_view feedJson);

// "arduino-cli_1.3.1_Windows_64bit.zip"
std::string cliArchiveName(const std::string& version);

// The digest (lower case) on the list's line for fileName.
Result<std::string> checksumFromList(std::string_view list, const std::string& fileName);

// What to download: the address, and the release the feed named (empty for
// a pinned digest, which needs no feed).
struct CliArchiveSource {
    std::string url;
    std::string version;
};

// The pinned or given address, or the feed's release from the checksum base.
// Asks the feed unless the digest is pinned.
Result<CliArchiveSource> cliArchiveSource(const ToolSettings& settings);

struct ExpectedDigest {
    std::string sha256;  // lower case
    std::string source;  // where it came from, for messages
};

// From the pinned setting, or from the maker's list for version.
Result<ExpectedDigest> expectedCliDigest(const ToolSettings& settings, const std::string& version);

// The archive's digest against the expected one (hex compared without regard
// to case). The error names both digests, or why there is no expected one.
Error checkCliArchive(const std::string& archivePath, const ToolSettings& settings, const std::string& version);
