// The system's proxy as the platform reads it: WinHTTP's view of the user's
// proxy settings on Windows, the proxy variables elsewhere.
#include <gtest/gtest.h>

#include "engine/toolchain/tool_proxy.h"
#include "platform/http.h"
#include "support/saved_env.h"
#include "support/system_proxy.h"

TEST(SystemProxyFor, ReadsTheProxyThisPcIsSetTo) {
    SavedEnv savedUpper{"HTTPS_PROXY"}, savedAll{"all_proxy"}, savedAllUpper{"ALL_PROXY"};
    for (const char* name : {"HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) setEnv(name, "");
    {
        SystemProxySetting proxy("127.0.0.1:3128");
        EXPECT_EQ(toolProxyFrom(systemProxyFor("https://espressif.github.io/arduino-esp32/package_esp32_index.json")),
                  "http://127.0.0.1:3128");
    }
    {
        SystemProxySetting direct("");
        EXPECT_EQ(systemProxyFor("https://espressif.github.io/arduino-esp32/package_esp32_index.json"), "");
    }
}
