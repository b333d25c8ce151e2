// The expected SHA-256 of the downloaded Arduino CLI archive, and the check
// of the archive against it.
//
// By default the digest comes from the maker: the release feed names the
// latest release ("tag_name": "v1.3.1"), the maker's checksum list for it
// ("<base>1.3.1-checksums.txt") holds one "<sha-256 hex>  <file name>" line
// per file, and the line naming "arduino-cli_1.3.1_Windows_64bit.zip" gives
// the digest. A digest pinned in the settings replaces all of that.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "engine/settings.h"

// "v1.3.1" in the feed's tag_name -> "1.3.1".
Result<std::string> releaseVersionFromFeed(std::string_view feedJson);

// "arduino-cli_1.3.1_Windows_64bit.zip"
std::string cliArchiveName(const std::string& version);

// The digest (lower case) on the list's line for fileName.
Result<std::string> checksumFromList(std::string_view list, const std::string& fileName);

struct ExpectedDigest {
    std::string sha256;  // lower case
    std::string source;  // where it came from, for messages
};

// From the pinned setting, or fetched from the release feed and the list.
Result<ExpectedDigest> expectedCliDigest(const ToolSettings& settings);

// The archive's digest against the expected one (hex compared without regard
// to case). The error names both digests, or why there is no expected one.
Error checkCliArchive(const std::string& archivePath, const ToolSettings& settings);
