/*
 * Computes SHA-256 with BCrypt functions looked up at run time. sha256File() and sha256Bytes()
 * each give sha256Of() a callback that yields the next piece of data, and sha256Of() runs the
 * whole sequence: bind the functions, open the provider, create the hash, feed it, finish it and
 * release both handles. bcryptDll keeps the module loaded between calls, while the function table
 * is filled anew for each digest.
 */
#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <functional>
#include <string_view>
#include <vector>

#include "common/hex.h"
#include "platform/file_reader.h"
#include "platform/system_library.h"

namespace {

SystemLibrary bcryptDll(L"bcrypt.dll");

// The BCrypt functions this file calls, looked up by name in bcrypt.dll from
// the system folder (the import table names no BCrypt).
struct BCrypt {
    // decltype only takes the type from the header's declaration and does not evaluate its
    // operand, so these lines leave no reference for the linker to resolve.
    decltype(&::BCryptOpenAlgorithmProvider) OpenAlgorithmProvider;
    decltype(&::BCryptCloseAlgorithmProvider) CloseAlgorithmProvider;
    decltype(&::BCryptCreateHash) CreateHash;
    decltype(&::BCryptHashData) HashData;
    decltype(&::BCryptFinishHash) FinishHash;
    decltype(&::BCryptDestroyHash) DestroyHash;
};

// All of them, or the error naming the first that cannot be had.
Result<BCrypt> bindBCrypt() {
    Result<BCrypt> r;
    BCrypt& t = r.value;
    bindFunction(bcryptDll, "BCryptOpenAlgorithmProvider", t.OpenAlgorithmProvider, r.err);
    bindFunction(bcryptDll, "BCryptCloseAlgorithmProvider", t.CloseAlgorithmProvider, r.err);
    bindFunction(bcryptDll, "BCryptCreateHash", t.CreateHash, r.err);
    bindFunction(bcryptDll, "BCryptHashData", t.HashData, r.err);
    bindFunction(bcryptDll, "BCryptFinishHash", t.FinishHash, r.err);
    bindFunction(bcryptDll, "BCryptDestroyHash", t.DestroyHash, r.err);
    return r;
}

}  // namespace

static Error ntError(const std::string& what, const char* op, NTSTATUS status) {
    // The text is "0x" and eight hex digits, 10 characters and a NUL, which fits in 16.
    char code[16];
    snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
    return Error("sha256 " + what + ": " + op + " failed with status " + code);
}

// The digest of the pieces next() hands over, up to the first empty one;
// what names the data in errors.
static Result<std::string> sha256Of(const std::string& what,
                                    const std::function<Result<std::string_view>()>& next) {
    Result<std::string> r;
    Result<BCrypt> bound = bindBCrypt();
    if (bound.err) {
        r.err = Error::wrap("sha256 " + what + ": ", bound.err);
        return r;
    }
    const BCrypt& api = bound.value;
    BCRYPT_ALG_HANDLE alg = nullptr;
    NTSTATUS st = api.OpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(st)) {
        r.err = ntError(what, "BCryptOpenAlgorithmProvider", st);
        return r;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    // With a null object buffer of size 0, BCrypt allocates the hash object's memory itself and
    // frees it in DestroyHash. The null secret makes this a plain hash without a key.
    st = api.CreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(st)) {
        api.CloseAlgorithmProvider(alg, 0);
        r.err = ntError(what, "BCryptCreateHash", st);
        return r;
    }
    for (;;) {
        Result<std::string_view> piece = next();
        // Errors inside the loop break instead of returning, so that the hash and the provider are
        // still released below.
        if ((r.err = piece.err)) break;
        if (piece.value.empty()) break;
        // HashData takes a non-const pointer but only reads the input. The cast to ULONG relies on
        // next() keeping each piece within 32 bits.
        st = api.HashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(piece.value.data())),
                          static_cast<ULONG>(piece.value.size()), 0);
        if (!BCRYPT_SUCCESS(st)) {
            r.err = ntError(what, "BCryptHashData", st);
            break;
        }
    }
    unsigned char digest[32];
    // After a failed read or update the hash is not finished, so a digest of partial data is never
    // returned.
    if (!r.err) {
        st = api.FinishHash(hash, digest, sizeof digest, 0);
        if (BCRYPT_SUCCESS(st)) r.value = toHex(digest, sizeof digest);
        else r.err = ntError(what, "BCryptFinishHash", st);
    }
    api.DestroyHash(hash);
    api.CloseAlgorithmProvider(alg, 0);
    return r;
}

Result<std::string> sha256File(const std::string& path) {
    Result<std::string> r;
    FileReader file;
    if ((r.err = file.open(path))) return r;
    std::vector<char> buf(64 * 1024);
    uint64_t offset = 0;
    // Each view points into buf, which the next call overwrites. This works because sha256Of()
    // hashes a piece before it asks for another. At end of file got.value is 0, and the empty view
    // ends the loop.
    return sha256Of(path, [&]() -> Result<std::string_view> {
        Result<std::string_view> piece;
        Result<size_t> got = file.readAt(offset, buf.data(), buf.size());
        if ((piece.err = got.err)) return piece;
        offset += got.value;
        piece.value = std::string_view(buf.data(), got.value);
        return piece;
    });
}

Result<std::string> sha256Bytes(std::string_view bytes) {
    // Handed over in pieces that fit BCrypt's 32-bit lengths.
    constexpr size_t kPiece = 1 << 30;
    // bytes is this function's own copy of the view, so shrinking it does not affect the caller.
    // For 2.5 GiB the pieces are 1 GiB, 1 GiB, 0.5 GiB and then an empty one, which ends the
    // input.
    return sha256Of("data", [&]() -> Result<std::string_view> {
        Result<std::string_view> piece;
        piece.value = bytes.substr(0, kPiece);
        bytes.remove_prefix(piece.value.size());
        return piece;
    });
}
