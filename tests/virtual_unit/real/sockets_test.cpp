// Which hosts the virtual unit counts as this PC when it runs without
// --network: loopback addresses and "localhost", nothing that needs a lookup.
#include <gtest/gtest.h>

#include "sockets.h"

namespace {

TEST(LoopbackHost, OnlyAddressesOfThisPc) {
    struct Case {
        const char* host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},     {"127.255.0.9", true},   {"::1", true},       {"localhost", true},
        {"LocalHost", true},     {"10.0.0.1", false},     {"192.168.4.1", false}, {"0.0.0.0", false},
        {"128.0.0.1", false},    {"::ffff:10.0.0.1", false}, {"main.local", false}, {"localhost.evil.com", false},
        {"127.0.0.1.nip.io", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(vunit::isLoopbackHost(c.host), c.loopback) << c.host;
}

} // namespace
