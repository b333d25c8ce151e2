#include "platform/http.h"
#include "tally_version.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kStallSeconds = 60;
constexpr const char* kUserAgent = "TallyboxFlasher/" TALLY_VERSION;

struct Transfer {
    CURL* curl = nullptr;
    HttpReceiver* receiver = nullptr;
    std::string reason;  // of the latest response seen
    bool begun = false;
    Error receiverErr;  // why a callback stopped the transfer

    // begun is set before the receiver is asked, so the receiver hears of the status once even
    // when it refuses it. The code libcurl reports and the reason kept by onHeader both belong to
    // the latest response.
    Error begin() {
        begun = true;
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        HttpStatus status;
        status.code = static_cast<int>(code);
        status.text = httpStatusText(status.code, reason);
        return receiver->begin(status);
    }
};

// Keeps the reason phrase of each status line ("HTTP/1.1 404 Not Found").
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // After a redirect, "302 Found" and then "200 OK" leave "OK". Ordinary header lines give no
    // value and change nothing, while a status line with an empty phrase clears the earlier one.
    if (auto reason = httpReasonPhrase(std::string_view(data, size * count))) t->reason.assign(*reason);
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->begun) {
        if ((t->receiverErr = t->begin())) return CURL_WRITEFUNC_ERROR;
    }
    if ((t->receiverErr = t->receiver->write(std::string_view(data, size * count)))) return CURL_WRITEFUNC_ERROR;
    return size * count;
}

}  // namespace

Error httpGet(const std::string& url, HttpReceiver& receiver) {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return Error("GET " + url + ": cannot start the HTTP client");

    Transfer t;
    t.curl = curl.get();
    t.receiver = &receiver;
    char errbuf[CURL_ERROR_SIZE] = "";

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    CURLcode rc = curl_easy_perform(c);
    // The receiver's error comes first, because rc would then only say that writing failed.
    if (t.receiverErr) return t.receiverErr;
    if (rc != CURLE_OK) return Error("GET " + url + ": " + (errbuf[0] ? errbuf : curl_easy_strerror(rc)));
    if (!t.begun) return t.begin();  // no body at all (204, empty 404, ...)
    return Error();
}

std::string systemProxyFor(const std::string& url) {
    const bool https = url.rfind("https:", 0) == 0;
    for (const char* name : {https ? "https_proxy" : "http_proxy", https ? "HTTPS_PROXY" : "HTTP_PROXY", "all_proxy",
                             "ALL_PROXY"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return "";
}
