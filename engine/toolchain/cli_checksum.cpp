/*
 * Works out which Arduino CLI archive to download and checks the downloaded file's SHA-256.
 * checkCliArchive hashes the file, asks expectedCliDigest for the digest it should have, and
 * compares the two. A pinned digest settles that without any network access; otherwise the
 * release's checksum list is fetched into memory and checksumFromList picks the archive's line
 * from it.
 */
#include "engine/toolchain/cli_checksum.h"

#include <cctype>

#include "engine/toolchain/provision.h"
#include "platform/http.h"
#include "platform/sha256.h"

namespace {

// The checksum list (about one KiB) is read into memory; anything far larger
// is not what it should be.
constexpr size_t kMaxTextBytes = 1 << 20;

// Gathers an answer's body in memory. begin turns any status outside 200 to 299 into an error, so
// that an error page is not taken for a checksum list.
class TextReceiver : public HttpReceiver {
public:
    explicit TextReceiver(const std::string& url) : url_(url) {}
    Error begin(const HttpStatus& status) override {
        return downloadStatusError(status);
    }
    Error write(std::string_view bytes) override {
        // Tested before appending, so text never grows past the limit; a body of exactly 1,048,576
        // bytes still passes.
        if (text.size() + bytes.size() > kMaxTextBytes)
            return Error("GET " + url_ + ": answer larger than " + std::to_string(kMaxTextBytes) + " bytes");
        text.append(bytes);
        return Error();
    }
    std::string text;

private:
    std::string url_;
};

Result<std::string> fetchText(const std::string& url) {
    Result<std::string> r;
    TextReceiver receiver(url);
    if ((r.err = httpGet(url, receiver))) return r;
    r.value = std::move(receiver.text);
    return r;
}

bool isHexDigest(std::string_view s) {
    if (s.size() != 64) return false;
    // The cast matters: isxdigit is undefined for a negative char, which a byte above 0x7F can be.
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string withSlash(std::string base) {
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

}  // namespace

std::string cliArchiveName(const std::string& version) { return "arduino-cli_" + version + "_Windows_64bit.zip"; }

Result<std::string> checksumFromList(std::string_view list, const std::string& fileName) {
    Result<std::string> r;
    while (!list.empty()) {
        size_t nl = list.find('\n');
        std::string_view line = trim(list.substr(0, nl));
        // Drops the line together with its LF. A last line without LF takes the whole rest, which
        // empties list and ends the loop.
        list.remove_prefix(nl == std::string_view::npos ? list.size() : nl + 1);

        size_t gap = line.find_first_of(" \t");
        // A line without a blank has no file name, so blank lines and stray words are passed over.
        if (gap == std::string_view::npos) continue;
        std::string_view name = trim(line.substr(gap));
        if (!name.empty() && name[0] == '*') name.remove_prefix(1);  // sha256sum's binary-mode mark
        if (name != fileName) continue;
        std::string_view digest = line.substr(0, gap);
        // A bad digest on the matching line ends the search with an error; later lines for the
        // same name are not tried.
        if (!isHexDigest(digest)) {
            r.err = Error("checksum list gives no valid SHA-256 for " + fileName);
            return r;
        }
        r.value = lower(std::string(digest));
        return r;
    }
    r.err = Error("checksum list has no line for " + fileName);
    return r;
}

std::string cliArchiveUrl(const ToolSettings& settings, const std::string& version) {
    return settings.cliDownloadUrl.empty() ? withSlash(settings.cliChecksumBaseUrl) + cliArchiveName(version)
                                           : settings.cliDownloadUrl;
}

Result<ExpectedDigest> expectedCliDigest(const ToolSettings& settings, const std::string& version) {
    Result<ExpectedDigest> r;
    // A malformed pin is an error and does not fall back to the list, so a typing mistake cannot
    // silently switch the source of the digest.
    if (!settings.cliSha256.empty()) {
        if (!isHexDigest(settings.cliSha256)) {
            r.err = Error("the pinned digest TALLYBOX_CLI_SHA256 \"" + settings.cliSha256 +
                          "\" is not 64 hex digits");
            return r;
        }
        r.value = {lower(settings.cliSha256), "the pinned digest TALLYBOX_CLI_SHA256"};
        return r;
    }

    std::string listUrl = withSlash(settings.cliChecksumBaseUrl) + version + "-checksums.txt";
    Result<std::string> list = fetchText(listUrl);
    if (list.err) {
        r.err = Error::wrap("checksum list " + listUrl + ": ", list.err);
        return r;
    }
    // The list is searched for the release's own archive name, even when cliDownloadUrl names
    // another file; an archive with different content therefore needs its digest pinned.
    Result<std::string> digest = checksumFromList(list.value, cliArchiveName(version));
    if (digest.err) {
        r.err = Error::wrap(listUrl + ": ", digest.err);
        return r;
    }
    r.value = {digest.value, listUrl};
    return r;
}

Error checkCliArchive(const std::string& archivePath, const ToolSettings& settings, const std::string& version) {
    // Hashed first so that the message for a missing expected digest can still show the archive's
    // actual one.
    Result<std::string> actual = sha256File(archivePath);
    if (actual.err) return actual.err;
    Result<ExpectedDigest> expected = expectedCliDigest(settings, version);
    if (expected.err)
        return Error::wrap("cannot check the Arduino CLI archive " + archivePath + " (SHA-256 " + actual.value +
                               "), no expected digest: ",
                           expected.err);
    if (lower(actual.value) != expected.value.sha256)
        return Error("Arduino CLI archive " + archivePath + " failed its checksum: SHA-256 " + actual.value +
                     ", expected " + expected.value.sha256 + " (from " + expected.value.source + ")");
    return Error();
}
