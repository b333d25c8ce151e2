#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "common/hex.h"
#include "platform/file_reader.h"

static Error ntError(const std::string& path, const char* op, NTSTATUS status) {
    char code[16];
    snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
    return Error("sha256 " + path + ": " + op + " failed with status " + code);
}

Result<std::string> sha256File(const std::string& path) {
    Result<std::string> r;
    FileReader file;
    if ((r.err = file.open(path))) return r;

    BCRYPT_ALG_HANDLE alg = nullptr;
    NTSTATUS st = BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(st)) {
        r.err = ntError(path, "BCryptOpenAlgorithmProvider", st);
        return r;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    st = BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(st)) {
        BCryptCloseAlgorithmProvider(alg, 0);
        r.err = ntError(path, "BCryptCreateHash", st);
        return r;
    }

    std::vector<char> buf(64 * 1024);
    uint64_t offset = 0;
    for (;;) {
        Result<size_t> got = file.readAt(offset, buf.data(), buf.size());
        if ((r.err = got.err)) break;
        if (got.value == 0) break;
        st = BCryptHashData(hash, reinterpret_cast<PUCHAR>(buf.data()), static_cast<ULONG>(got.value), 0);
        if (!BCRYPT_SUCCESS(st)) {
            r.err = ntError(path, "BCryptHashData", st);
            break;
        }
        offset += got.value;
    }
    unsigned char digest[32];
    if (!r.err) {
        st = BCryptFinishHash(hash, digest, sizeof digest, 0);
        if (BCRYPT_SUCCESS(st)) r.value = toHex(digest, sizeof digest);
        else r.err = ntError(path, "BCryptFinishHash", st);
    }
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    return r;
}
