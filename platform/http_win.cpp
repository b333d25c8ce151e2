#include "platform/http.h"
#include "tally_version.h"

#include <windows.h>
#include <winhttp.h>

#include <vector>

#include "platform/system_library.h"
#include "platform/win_text.h"

namespace {

SystemLibrary winhttpDll(L"winhttp.dll");

// Libraries that WinHTTP brings in later by name alone, for a secure
// connection (delayed imports). Windows takes them from the system folder,
// since main restricted the DLL search; Wine does not apply that
// restriction to delayed imports and looks beside the executable first.
// Loaded from the system folder beforehand, they are then found already in
// the process.
SystemLibrary crypt32Dll(L"crypt32.dll");
SystemLibrary secur32Dll(L"secur32.dll");
SystemLibrary bcryptDll(L"bcrypt.dll");

// The WinHTTP functions this file calls, looked up by name in winhttp.dll
// from the system folder (the import table names no WinHTTP).
struct WinHttp {
    decltype(&::WinHttpOpen) Open;
    decltype(&::WinHttpCloseHandle) CloseHandle;
    decltype(&::WinHttpCrackUrl) CrackUrl;
    decltype(&::WinHttpSetTimeouts) SetTimeouts;
    decltype(&::WinHttpConnect) Connect;
    decltype(&::WinHttpOpenRequest) OpenRequest;
    decltype(&::WinHttpSetOption) SetOption;
    decltype(&::WinHttpSendRequest) SendRequest;
    decltype(&::WinHttpReceiveResponse) ReceiveResponse;
    decltype(&::WinHttpQueryHeaders) QueryHeaders;
    decltype(&::WinHttpReadData) ReadData;
    decltype(&::WinHttpGetIEProxyConfigForCurrentUser) GetIEProxyConfigForCurrentUser;
    decltype(&::WinHttpGetProxyForUrl) GetProxyForUrl;
    decltype(&::WinHttpGetDefaultProxyConfiguration) GetDefaultProxyConfiguration;
};

// All of them, or the error naming the first that cannot be had.
Result<WinHttp> bindWinHttp() {
    // Should one of these fail, WinHTTP reports the failure itself when it
    // needs the library.
    for (SystemLibrary* helper : {&crypt32Dll, &secur32Dll, &bcryptDll}) (void)helper->module();
    Result<WinHttp> r;
    WinHttp& t = r.value;
    bindFunction(winhttpDll, "WinHttpOpen", t.Open, r.err);
    bindFunction(winhttpDll, "WinHttpCloseHandle", t.CloseHandle, r.err);
    bindFunction(winhttpDll, "WinHttpCrackUrl", t.CrackUrl, r.err);
    bindFunction(winhttpDll, "WinHttpSetTimeouts", t.SetTimeouts, r.err);
    bindFunction(winhttpDll, "WinHttpConnect", t.Connect, r.err);
    bindFunction(winhttpDll, "WinHttpOpenRequest", t.OpenRequest, r.err);
    bindFunction(winhttpDll, "WinHttpSetOption", t.SetOption, r.err);
    bindFunction(winhttpDll, "WinHttpSendRequest", t.SendRequest, r.err);
    bindFunction(winhttpDll, "WinHttpReceiveResponse", t.ReceiveResponse, r.err);
    bindFunction(winhttpDll, "WinHttpQueryHeaders", t.QueryHeaders, r.err);
    bindFunction(winhttpDll, "WinHttpReadData", t.ReadData, r.err);
    bindFunction(winhttpDll, "WinHttpGetIEProxyConfigForCurrentUser", t.GetIEProxyConfigForCurrentUser, r.err);
    bindFunction(winhttpDll, "WinHttpGetProxyForUrl", t.GetProxyForUrl, r.err);
    bindFunction(winhttpDll, "WinHttpGetDefaultProxyConfiguration", t.GetDefaultProxyConfiguration, r.err);
    return r;
}

constexpr int kConnectTimeoutMs = 30000;
constexpr int kStallTimeoutMs = 60000;
constexpr const wchar_t* kUserAgent = L"TallyboxFlasher/" TALLY_VERSION;

// The WinHTTP failures an operator is likely to meet, named plainly (not
// every system carries WinHTTP's own message table).
const char* knownWinhttpError(DWORD code) {
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "the operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "cannot connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection with the server was reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server response could not be parsed";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "secure channel error (TLS handshake or certificate check failed)";
    case ERROR_WINHTTP_SECURE_FAILURE: return "security error in the server's certificate";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "the server's certificate is for another name";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "the server's certificate has expired or is not yet valid";
    case ERROR_WINHTTP_SECURE_INVALID_CA: return "the server's certificate is from an untrusted authority";
    case ERROR_WINHTTP_REDIRECT_FAILED: return "a redirect could not be followed";
    // Null sends winhttpErrorText on to the message tables.
    default: return nullptr;
    }
}

// WinHTTP's messages live in winhttp.dll, not in the system table.
std::string winhttpErrorText(DWORD code) {
    // A timeout, for instance, reads "the operation timed out (WinHTTP error 12002)". The number
    // stays in the text so that the plain wording can still be traced to its code.
    if (const char* known = knownWinhttpError(code))
        return std::string(known) + " (WinHTTP error " + std::to_string(code) + ")";
    // Codes outside WinHTTP's own range, such as those of the system or its socket layer, are left
    // to windowsErrorText. Inside the range an empty message falls back to the bare number, so the
    // operator gets some text either way.
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
        std::string text = formatMessageText(code, static_cast<HMODULE>(winhttpDll.module().value));
        if (text.empty()) text = "WinHTTP error " + std::to_string(code);
        return text;
    }
    return windowsErrorText(code);
}

// Closes its WinHTTP handle when it goes out of scope, if one was opened. It keeps a reference to
// the function table, so the table must outlive it; httpGet declares the table first. Its session,
// connection and request are declared in that order and so are closed in reverse, children before
// parents.
struct Handle {
    const WinHttp& api;
    HINTERNET h = nullptr;
    explicit Handle(const WinHttp& a) : api(a) {}
    ~Handle() {
        if (h) api.CloseHandle(h);
    }
};

// Holds the user's proxy settings, whose strings WinHTTP allocates and the caller must release
// with GlobalFree. cfg starts zeroed, so strings that were not filled in stay null and are skipped
// by the destructor.
struct IeProxyConfig {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG cfg{};
    bool ok = false;
    explicit IeProxyConfig(const WinHttp& api) { ok = api.GetIEProxyConfigForCurrentUser(&cfg); }
    ~IeProxyConfig() {
        if (cfg.lpszAutoConfigUrl) GlobalFree(cfg.lpszAutoConfigUrl);
        if (cfg.lpszProxy) GlobalFree(cfg.lpszProxy);
        if (cfg.lpszProxyBypass) GlobalFree(cfg.lpszProxyBypass);
    }
};

// The automatic proxy the user's settings ask for: their configuration
// script, else automatic detection (WPAD over DHCP and DNS).
WINHTTP_AUTOPROXY_OPTIONS autoProxyOptions(const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& cfg) {
    WINHTTP_AUTOPROXY_OPTIONS opts{};
    if (cfg.lpszAutoConfigUrl) {
        opts.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        opts.lpszAutoConfigUrl = cfg.lpszAutoConfigUrl;
    } else {
        opts.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        opts.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    opts.fAutoLogonIfChallenged = TRUE;
    return opts;
}

// A proxy description WinHTTP filled in, its texts freed with the object.
struct ProxyInfo {
    WINHTTP_PROXY_INFO info{};
    ~ProxyInfo() {
        if (info.lpszProxy) GlobalFree(info.lpszProxy);
        if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
    }
    // The proxy list of a named proxy, "" for a direct connection.
    std::string named() const {
        return info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy ? narrow(info.lpszProxy) : "";
    }
};

// Systems before Windows 8.1 lack WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY; there
// the user's proxy settings (automatic detection, a configuration script, or
// a fixed proxy) are applied to each request by hand.
void applyUserProxy(const WinHttp& api, HINTERNET session, HINTERNET request, const std::wstring& url) {
    IeProxyConfig ie(api);
    if (!ie.ok) return;
    if (ie.cfg.fAutoDetect || ie.cfg.lpszAutoConfigUrl) {
        WINHTTP_AUTOPROXY_OPTIONS opts = autoProxyOptions(ie.cfg);
        ProxyInfo found;
        if (api.GetProxyForUrl(session, url.c_str(), &opts, &found.info)) {
            api.SetOption(request, WINHTTP_OPTION_PROXY, &found.info, sizeof found.info);
            return;
        }
    }
    if (ie.cfg.lpszProxy) {
        WINHTTP_PROXY_INFO info{};
        info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        info.lpszProxy = ie.cfg.lpszProxy;
        info.lpszProxyBypass = ie.cfg.lpszProxyBypass;
        api.SetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
    }
}

// The last error is read before anything else, since building the message may make system calls
// that overwrite it. For the same reason callers must call this directly after the failed call,
// with nothing in between.
Error fail(const std::string& url, const char* op) {
    DWORD code = GetLastError();
    return Error("GET " + url + ": " + op + ": " + winhttpErrorText(code));
}

Error queryStatus(const WinHttp& api, HINTERNET request, const std::string& url, HttpStatus& status) {
    DWORD code = 0;
    DWORD size = sizeof code;
    // The number flag makes WinHTTP store the code as a DWORD instead of text.
    if (!api.QueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX))
        return fail(url, "status code");
    status.code = static_cast<int>(code);

    std::string reason;
    size = 0;
    // This call has no buffer and is meant to fail: it only sets size to the bytes needed,
    // terminator included. For "Not Found" that is 20 bytes, so wide gets 20 / 2 + 1 = 11
    // characters. The second call sets size to 18, without the terminator, and wide shrinks to 9.
    api.QueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                     WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
        std::wstring wide(size / sizeof(wchar_t) + 1, L'\0');
        if (api.QueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX, wide.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
            wide.resize(size / sizeof(wchar_t));
            reason = narrow(wide);
        }
    }
    // A reason phrase that could not be read is no error: reason is then empty and the text is the
    // code alone.
    status.text = httpStatusText(status.code, reason);
    return Error();
}

}  // namespace

Error httpGet(const std::string& url, HttpReceiver& receiver) {
    Result<WinHttp> bound = bindWinHttp();
    if (bound.err) return Error::wrap("GET " + url + ": ", bound.err);
    const WinHttp& api = bound.value;

    std::wstring wurl = widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks for a pointer into wurl rather than a copy. wurl
    // must therefore stay unchanged while parts is in use, and the pieces carry no terminator of
    // their own, so host and path are built from pointer and length.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!api.CrackUrl(wurl.c_str(), 0, 0, &parts)) return fail(url, "parse URL");
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) return Error("GET " + url + ": only https addresses are allowed");
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The extra information starts at the question mark: "/a" and "?b=1" become "/a?b=1". Left
    // out, the query would not reach the server.
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    bool automaticProxy = true;
    Handle session(api);
    session.h = api.Open(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    // Whatever made the first open fail, a second one is tried with the older proxy mode.
    // automaticProxy remembers this, because the user's settings can only be applied once the
    // request exists.
    if (!session.h) {
        automaticProxy = false;
        session.h = api.Open(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (!session.h) return fail(url, "open session");
    // The order is resolve, connect, send, receive. Set on the session before the other handles
    // are made, the limits are inherited by the request.
    api.SetTimeouts(session.h, kConnectTimeoutMs, kConnectTimeoutMs, kStallTimeoutMs, kStallTimeoutMs);

    Handle connection(api);
    // This only records host and port. The network is first used by SendRequest, so an unknown
    // host name is reported under "send request".
    connection.h = api.Connect(session.h, host.c_str(), parts.nPort, 0);
    if (!connection.h) return fail(url, "connect");

    Handle request(api);
    request.h = api.OpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (!request.h) return fail(url, "open request");
    // Never follow a redirect from https to plain http.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    api.SetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    if (!automaticProxy) applyUserProxy(api, session.h, request.h, wurl);

    if (!api.SendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return fail(url, "send request");
    // Redirects are followed inside this call, so the status read next is that of the final
    // response.
    if (!api.ReceiveResponse(request.h, nullptr)) return fail(url, "receive response");

    HttpStatus status;
    if (Error err = queryStatus(api, request.h, url, status)) return err;
    if (Error err = receiver.begin(status)) return err;

    // A body that ends before its announced length is a failed transfer,
    // whether or not the connection reports it.
    unsigned long long expected = 0;
    // Kept apart from expected because 0 is a valid announced length. A chunked response has no
    // such header, and the length check at the end is then skipped.
    bool lengthKnown = false;
    {
        // Room for the 20 digits of the largest 64-bit number and the terminator. The header is
        // read as text because a DWORD could not hold lengths of 4 GiB and more.
        wchar_t text[32];
        DWORD size = sizeof text;
        if (api.QueryHeaders(request.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
            wchar_t* end = nullptr;
            expected = wcstoull(text, &end, 10);
            lengthKnown = end != text;
        }
    }

    std::vector<char> buf(64 * 1024);
    unsigned long long total = 0;
    for (;;) {
        DWORD got = 0;
        if (!api.ReadData(request.h, buf.data(), static_cast<DWORD>(buf.size()), &got)) return fail(url, "read");
        if (got == 0) break;
        total += got;
        // The view points into buf, which the next round overwrites, so the receiver must use or
        // copy the bytes before it returns.
        if (Error err = receiver.write(std::string_view(buf.data(), got))) return err;
    }
    // With 1000 bytes announced and 600 received, the message names 400 bytes remaining.
    if (lengthKnown && total < expected)
        return Error("GET " + url + ": transfer closed with " + std::to_string(expected - total) +
                     " bytes remaining to read");
    return Error();
}

std::string systemProxyFor(const std::string& url) {
    Result<WinHttp> bound = bindWinHttp();
    if (bound.err) return "";
    const WinHttp& api = bound.value;
    IeProxyConfig ie(api);
    if (ie.ok && (ie.cfg.fAutoDetect || ie.cfg.lpszAutoConfigUrl)) {
        Handle session(api);
        session.h = api.Open(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
        if (session.h) {
            api.SetTimeouts(session.h, kConnectTimeoutMs, kConnectTimeoutMs, kConnectTimeoutMs, kConnectTimeoutMs);
            WINHTTP_AUTOPROXY_OPTIONS opts = autoProxyOptions(ie.cfg);
            ProxyInfo found;
            if (api.GetProxyForUrl(session.h, widen(url).c_str(), &opts, &found.info)) return found.named();
        }
    }
    if (ie.ok && ie.cfg.lpszProxy) return narrow(ie.cfg.lpszProxy);
    ProxyInfo machine;
    return api.GetDefaultProxyConfiguration(&machine.info) ? machine.named() : "";
}
