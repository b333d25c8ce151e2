// Formatted decimal scanning, as pin labels and port names are read.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/error.h"

// Reads a signed decimal number the way the pin labels are read: leading
// white space skipped (a line feed there fails with "unexpected newline"),
// an optional sign, then digits up to the first non-digit; the rest of the
// text is ignored. Fails with "EOF", "expected integer" or a range error.
Result<int64_t> scanDecimal(std::string_view text);
