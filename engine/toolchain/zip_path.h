// Where a zip entry lands when unpacked, and the names that are refused
// because they could land anywhere else.
#pragma once

#include <string>

#include "common/error.h"

// dest joined with the entry's name (slash-separated; "." and empty elements
// dropped) using the platform's separator. Refused, with an error naming the
// entry: "..", an absolute name, a colon (drive letters such as "C:", and
// Windows stream names), a backslash, a NUL byte, an empty name, and an
// element that Windows takes for a device (CON, NUL, COM3.txt, ...).
Result<std::string> zipEntryTarget(const std::string& dest, const std::string& name);

// The last element of an entry's name: the part after the last slash or
// backslash ("sub/readme.txt" -> "readme.txt").
std::string zipEntryBaseName(const std::string& name);
