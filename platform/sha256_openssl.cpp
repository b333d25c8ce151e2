/*
 * Computes SHA-256 through OpenSSL's EVP interface and returns it as hex. sha256File() feeds one
 * digest context from a reused 64 KiB buffer, so memory use does not grow with the file, while
 * sha256Bytes() hashes its view in a single call.
 */
#include "platform/sha256.h"

#include <memory>
#include <openssl/evp.h>
#include <vector>

#include "common/hex.h"
#include "platform/file_reader.h"

Result<std::string> sha256File(const std::string& path) {
    Result<std::string> r;
    FileReader file;
    if ((r.err = file.open(path))) return r;

    // The unique_ptr frees the context on every return below, including a read error in the middle
    // of the file.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        r.err = Error("sha256 " + path + ": digest not available");
        return r;
    }
    std::vector<char> buf(64 * 1024);
    uint64_t offset = 0;
    for (;;) {
        Result<size_t> got = file.readAt(offset, buf.data(), buf.size());
        if ((r.err = got.err)) return r;
        // Zero bytes mean end of file. An empty file stops here on the first pass and gets the
        // digest of no data.
        if (got.value == 0) break;
        EVP_DigestUpdate(ctx.get(), buf.data(), got.value);
        offset += got.value;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) {
        r.err = Error("sha256 " + path + ": digest failed");
        return r;
    }
    r.value = toHex(digest, len);
    return r;
}

Result<std::string> sha256Bytes(std::string_view bytes) {
    Result<std::string> r;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
        r.err = Error("sha256: digest failed");
        return r;
    }
    r.value = toHex(digest, len);
    return r;
}
