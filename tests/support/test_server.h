// The loopback HTTPS server of tests/https/server.py, which
// scripts/with-test-server.sh starts (make test does) and describes in
// TALLYBOX_TEST_* variables.
#pragma once

#include <string>

struct TestServer {
    std::string url;           // certificate from the test CA
    std::string untrustedUrl;  // self-signed certificate
    std::string dir;           // what the server serves, as this process names it

    static TestServer fromEnv();
    bool ready() const { return !url.empty() && !untrustedUrl.empty() && !dir.empty(); }

    // Puts bytes where the server finds them as <route>/<name> (name may
    // hold slashes); an error ends the calling test.
    void publish(const std::string& name, const std::string& bytes) const;
};

// The native and the Windows tests share one server folder: each side's
// files carry its own prefix.
std::string fixtureName(const std::string& name);
