#include "engine/toolchain/cli_checksum.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "engine/toolchain/provision.h"
#include "platform/http.h"
#include "platform/sha256.h"

namespace {

// The feed (a few tens of KiB) and the list (about one KiB) are read into
// memory; anything far larger is not what it should be.
constexpr size_t kMaxTextBytes = 1 << 20;

class TextReceiver : public HttpReceiver {
public:
    explicit TextReceiver(const std::string& url) : url_(url) {}
    Error begin(const HttpStatus& status) override {
        return downloadStatusError(status);
    }
    Error write(std::string_view bytes) override {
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
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The version goes into an address and a file name: digits first, then only
// letters, digits, dots, dashes and underscores.
bool isPlainVersion(const std::string& v) {
    if (v.empty() || v.size() > 64 || !std::isdigit(static_cast<unsigned char>(v[0]))) return false;
    for (char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
    return true;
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

Result<std::string> releaseVersionFromFeed(std::string_view feedJson) {
    Result<std::string> r;
    nlohmann::json feed = nlohmann::json::parse(feedJson, nullptr, false);
    if (feed.is_discarded() || !feed.is_object()) {
        r.err = Error("release feed is not a JSON object");
        return r;
    }
    auto tag = feed.find("tag_name");
    if (tag == feed.end() || !tag->is_string()) {
        r.err = Error("release feed has no tag_name");
        return r;
    }
    std::string version = tag->get<std::string>();
    if (!version.empty() && version[0] == 'v') version.erase(0, 1);
    if (!isPlainVersion(version)) {
        r.err = Error("release feed names an unusable version \"" + tag->get<std::string>() + "\"");
        return r;
    }
    r.value = version;
    return r;
}

std::string cliArchiveName(const std::string& version) { return "arduino-cli_" + version + "_Windows_64bit.zip"; }

Result<std::string> checksumFromList(std::string_view list, const std::string& fileName) {
    Result<std::string> r;
    while (!list.empty()) {
        size_t nl = list.find('\n');
        std::string_view line = trim(list.substr(0, nl));
        list.remove_prefix(nl == std::string_view::npos ? list.size() : nl + 1);

        size_t gap = line.find_first_of(" \t");
        if (gap == std::string_view::npos) continue;
        std::string_view name = trim(line.substr(gap));
        if (!name.empty() && name[0] == '*') name.remove_prefix(1);  // sha256sum's binary-mode mark
        if (name != fileName) continue;
        std::string_view digest = line.substr(0, gap);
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

Result<CliArchiveSource> cliArchiveSource(const ToolSettings& settings) {
    Result<CliArchiveSource> r;
    if (!settings.cliSha256.empty()) {
        r.value.url = settings.cliDownloadUrl;
        return r;
    }
    const std::string& feedUrl = settings.cliReleaseFeedUrl;
    Result<std::string> feed = fetchText(feedUrl);
    if (feed.err) {
        r.err = Error::wrap("cannot tell which Arduino CLI release to fetch: release feed " + feedUrl + ": ", feed.err);
        return r;
    }
    Result<std::string> version = releaseVersionFromFeed(feed.value);
    if (version.err) {
        r.err = Error::wrap("cannot tell which Arduino CLI release to fetch: " + feedUrl + ": ", version.err);
        return r;
    }
    r.value.version = version.value;
    r.value.url = settings.cliDownloadUrlGiven ? settings.cliDownloadUrl
                                               : withSlash(settings.cliChecksumBaseUrl) + cliArchiveName(version.value);
    return r;
}

Result<ExpectedDigest> expectedCliDigest(const ToolSettings& settings, const std::string& version) {
    Result<ExpectedDigest> r;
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
    Result<std::string> digest = checksumFromList(list.value, cliArchiveName(version));
    if (digest.err) {
        r.err = Error::wrap(listUrl + ": ", digest.err);
        return r;
    }
    r.value = {digest.value, listUrl};
    return r;
}

Error checkCliArchive(const std::string& archivePath, const ToolSettings& settings, const std::string& version) {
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
