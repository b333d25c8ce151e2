// The Arduino CLI archive to download, its expected SHA-256, and the check
// of the archive against it.
//
// The release is the pinned one (toolset.h): its archive is
// "<base>arduino-cli_1.5.1_Windows_64bit.zip", and the maker's checksum list
// for it ("<base>1.5.1-checksums.txt") holds one "<sha-256 hex>  <file name>"
// line per file, the line naming the archive giving the digest. A digest
// pinned in the settings replaces the list; an address given in the settings
// is fetched as it is.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "engine/toolchain/settings.h"

// "arduino-cli_1.5.1_Windows_64bit.zip"
std::string cliArchiveName(const std::string& version);

// The digest (lower case) on the list's line for fileName.
Result<std::string> checksumFromList(std::string_view list, const std::string& fileName);

// The address to download the release's archive from: the given one, or the
// release's archive at the checksum base.
std::string cliArchiveUrl(const ToolSettings& settings, const std::string& version);

struct ExpectedDigest {
    std::string sha256;  // lower case
    std::string source;  // where it came from, for messages
};

// From the pinned setting, or from the maker's list for version.
Result<ExpectedDigest> expectedCliDigest(const ToolSettings& settings, const std::string& version);

// The archive's digest against the expected one (hex compared without regard
// to case). The error names both digests, or why there is no expected one.
Error checkCliArchive(const std::string& archivePath, const ToolSettings& settings, const std::string& version);
