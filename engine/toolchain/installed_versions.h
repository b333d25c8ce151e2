// What the command-line tool has installed in this program's folders, read
// from the layout it installs in, without a tool call.
#pragma once

#include <string>

#include "common/error.h"

// The version of the board core ("vendor:arch") installed in dataDir: the
// name of the one folder under packages/<vendor>/hardware/<arch> that holds a
// platform.txt, the layout the tool installs cores in. None, or more than
// one, is an error.
Result<std::string> installedCoreVersion(const std::string& dataDir, const std::string& core);

// The version of the library installed in userDir: the "version=" line of
// libraries/<name>/library.properties.
Result<std::string> installedLibraryVersion(const std::string& userDir, const std::string& name);

