// Whether the fake tool reaches the internet, and the error the real tool
// prints when it does not.
//
// FAKE_CLI_NET: "online" (a direct connection), "proxy" (an office network
// that reaches the internet only through its proxy) or "offline". When
// ARDUINO_NETWORK_PROXY is set the tool goes through that proxy, as the real
// one does: the fake connects to it (host and port of the address), and a
// proxy that does not accept the connection fails every download with the
// real tool's "proxyconnect" error.
#pragma once

#include <string>

class FakeNet {
public:
    FakeNet();  // reads the variables and, with a proxy, tries it once

    bool reachable() const { return error_.empty(); }
    // The cause the real tool gives for a failed GET of url: "Get "url":
    // dial tcp: lookup host: no such host" and the like; empty when reachable.
    std::string failure(const std::string& url) const;

private:
    std::string error_;  // with %h for the url's host, empty when reachable
};

// The value of an environment variable as UTF-8 (on Windows read as UTF-16,
// whatever the code page); empty when unset.
std::string envText(const char* name);
