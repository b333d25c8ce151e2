// SHA-256 of a file, read through in bounded chunks. One implementation per
// OS: OpenSSL (sha256_openssl.cpp) and BCrypt (sha256_win.cpp).
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

// The digest as 64 lower-case hex digits.
Result<std::string> sha256File(const std::string& path);

// The digest of bytes held in memory, in the same form.
Result<std::string> sha256Bytes(std::string_view bytes);
