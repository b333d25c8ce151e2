/*
 * Builds the server description from environment variables and puts files into the folder it
 * serves. An unset variable becomes an empty string, which makes ready() false, so a test can ask
 * that before it uses the addresses or publish().
 */
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/path.h"
#include "platform/fs.h"

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

TestServer TestServer::fromEnv() {
    TestServer s{env("TALLYBOX_TEST_HTTPS_URL"), env("TALLYBOX_TEST_HTTPS_UNTRUSTED_URL"),
                 env("TALLYBOX_TEST_SERVE_DIR")};
#ifdef _WIN32
    // Under Wine the host's root folder is drive Z:.
    if (!s.dir.empty() && s.dir[0] == '/') {
        // "/srv/www" becomes "Z:\srv\www".
        for (char& c : s.dir)
            if (c == '/') c = '\\';
        s.dir = "Z:" + s.dir;
    }
#endif
    return s;
}

void TestServer::publish(const std::string& name, const std::string& bytes) const {
    std::string path = joinPath({dir, name});
    ASSERT_FALSE(makeDirs(parentPath(path), 0755));
    ASSERT_FALSE(writeFile(path, bytes, 0644));
}

std::string fixtureName(const std::string& name) {
#ifdef _WIN32
    return "win-" + name;
#else
    return "native-" + name;
#endif
}
