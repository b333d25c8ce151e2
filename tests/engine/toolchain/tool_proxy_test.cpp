// The tool's proxy from the system's, in the forms WinHTTP and the proxy
// variables give it.
#include <gtest/gtest.h>

#include "engine/toolchain/tool_proxy.h"

TEST(ToolProxyFrom, TheHttpsEntryOfTheSystemsProxyAsAnAddress) {
    const struct {
        const char* system;
        const char* tool;
    } cases[] = {
        {"", ""},
        {"proxy.corp:8080", "http://proxy.corp:8080"},
        {"proxy.corp", "http://proxy.corp"},
        {"http=web.corp:80;https=secure.corp:8443", "http://secure.corp:8443"},
        {"http=web.corp:80;ftp=ftp.corp:21", "http://web.corp:80"},
        {"ftp=ftp.corp:21 all.corp:3128", "http://all.corp:3128"},
        {"socks=socks.corp:1080", "socks5://socks.corp:1080"},
        {"http://proxy.corp:3128/", "http://proxy.corp:3128"},
        {"https://proxy.corp:443", "https://proxy.corp:443"},
        {"http://jo:secret@proxy.corp:3128", "http://jo:secret@proxy.corp:3128"},
        {"[fd00::1]:3128", "http://[fd00::1]:3128"},
        {";;  ; proxy.corp:8080 ;", "http://proxy.corp:8080"},
        {"proxy.corp:8080\"&calc", ""},
        {"https=", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(toolProxyFrom(c.system), c.tool) << c.system;
}

TEST(ProxyForLog, LeavesOutTheUserAndPassword) {
    EXPECT_EQ(proxyForLog("http://jo:secret@proxy.corp:3128"), "http://proxy.corp:3128");
    EXPECT_EQ(proxyForLog("http://proxy.corp:3128"), "http://proxy.corp:3128");
    EXPECT_EQ(proxyForLog("jo@proxy.corp:3128"), "proxy.corp:3128");
}
