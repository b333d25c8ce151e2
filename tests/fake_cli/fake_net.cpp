/*
 * Decides once, when a FakeNet is built, whether the network works for this call, and keeps the
 * outcome as an error text that failure() completes for each URL. A configured proxy is tested
 * with a real TCP connection, over which nothing is sent; the rest is simulated from environment
 * variables.
 */
#include "fake_net.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Whether a TCP connection to host:port is accepted.
bool connects(const std::string& host, const std::string& port) {
#ifdef _WIN32
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
#endif
    // The zeroed family means unspecified, so both IPv4 and IPv6 addresses are returned.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    bool ok = false;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) {
        // Tries the addresses in turn until one accepts, since a name may resolve to one that
        // nobody listens on.
        for (addrinfo* a = found; a && !ok; a = a->ai_next) {
#ifdef _WIN32
            SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (s == INVALID_SOCKET) continue;
            ok = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0;
            closesocket(s);
#else
            int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (s < 0) continue;
            ok = connect(s, a->ai_addr, a->ai_addrlen) == 0;
            close(s);
#endif
        }
        freeaddrinfo(found);
    }
#ifdef _WIN32
    WSACleanup();
#endif
    return ok;
}

std::string hostOf(const std::string& url) {
    size_t at = url.find("//");
    std::string host = at == std::string::npos ? url : url.substr(at + 2);
    return host.substr(0, host.find('/'));
}

}  // namespace

std::string envText(const char* name) {
#ifdef _WIN32
    // Widens byte by byte, so the name must be plain ASCII.
    std::wstring wname(name, name + std::strlen(name));
    const wchar_t* v = _wgetenv(wname.c_str());
    if (!v) return "";
    // With -1 as the input length, len counts the terminating NUL, hence the len - 1 below. An
    // unset variable and an empty one both come back as "".
    int len = WideCharToMultiByte(CP_UTF8, 0, v, -1, nullptr, 0, nullptr, nullptr);
    std::string s(len > 0 ? len - 1 : 0, '\0');
    if (len > 1) WideCharToMultiByte(CP_UTF8, 0, v, -1, s.data(), len, nullptr, nullptr);
    return s;
#else
    const char* v = std::getenv(name);
    return v ? v : "";
#endif
}

FakeNet::FakeNet() {
    const std::string net = envText("FAKE_CLI_NET");
    const std::string proxy = envText("ARDUINO_NETWORK_PROXY");
    if (!proxy.empty()) {
        // "http://host:port" (a port is always given here)
        std::string hostPort = hostOf(proxy);
        size_t colon = hostPort.rfind(':');
        std::string host = hostPort.substr(0, colon);
        std::string port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);
        // An unreachable proxy fails the call even when the network is set to online.
        if (!connects(host, port)) {
            error_ = "proxyconnect tcp: dial tcp " + hostPort + ": connect: connection refused";
            return;
        }
        // "proxy" stands for a network reachable only through the proxy: it passes here but fails
        // below, where none is set.
        if (net == "online" || net == "proxy") return;
        error_ = "dial tcp: lookup %h: no such host";
        return;
    }
    if (net == "online") return;
    error_ = "dial tcp: lookup %h: no such host";
}

std::string FakeNet::failure(const std::string& url) const {
    // An empty error_ means the network works.
    if (error_.empty()) return "";
    std::string cause = error_;
    // Fills in the host only now, as the constructor does not know the URL; the proxy error has no
    // %h and stays as it is.
    if (size_t at = cause.find("%h"); at != std::string::npos) cause.replace(at, 2, hostOf(url));
    return "Get \"" + url + "\": " + cause;
}
