// The network link: WiFi join, W5500 bring-up (LAN builds), the link test
// and MAC, form encoding, the requests to the simulated main unit over the
// link in use, and the JSON flag reader.
#include "bench.h"

#include <random>

namespace {

using bench::Answer;
using bench::MainUnit;

constexpr const char* kSsid = "Vendo-Main";
constexpr const char* kPass = "vendo-pass-123";

// A unit with the main vendo WiFi saved, booted while nothing was in range
// (and no cable in). The tests bring the network up as they need it.
class NetworkLink : public UnitTest {
protected:
    void prepare() override { provision(kSsid, kPass); }
};

TEST_F(NetworkLink, BootFoundNothingAndSaidSo) {
    EXPECT_TRUE(serialHasLine("Main WiFi connection failed."));
    EXPECT_TRUE(serialHasLine(
        "Main vendo network is not reachable yet. LAN/WiFi will retry silently; hold SETUP pin to reconfigure."));
    EXPECT_FALSE(setupPortalRunning);
    EXPECT_FALSE(runtimeAPIStarted);
    EXPECT_EQ(fake::pinLevel(gpioRelayPin), levelFor(true, kRelayActiveLow));
    EXPECT_TRUE(fake::radioState().persistentCalled);
    EXPECT_FALSE(fake::radioState().persistent);
    EXPECT_TRUE(fake::radioState().powerSavingOff);
}

TEST_F(NetworkLink, WiFiJoinPrintsADotPerHalfSecond) {
    struct Case {
        const char* what;
        const char* password;  // what the network wants
        uint32_t joinMs;
        uint32_t timeoutMs;
        bool joined;
        const char* dots;
        uint32_t tookMs;
    } cases[] = {
        {"joins after 1.8 s", kPass, 1800, 20000, true, "....", 2000},
        {"joins at once", kPass, 0, 20000, true, "", 0},
        {"wrong password", "other-pass-123", 1800, 4000, false, "........", 4000},
        {"joins too late", kPass, 4200, 4000, false, "........", 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::resetWorld();
        restart();
        fake::addWifiNetwork(kSsid, c.password, c.joinMs);
        WiFi.disconnect();  // or the station would join in the background, as the cores do
        wifiBeginCalled = false;  // and the unit has not asked it to join since
        setRelayReadyIdle();
        wifiLostSince = 1234;
        fake::clearSerial();
        uint32_t start = fake::now();

        EXPECT_EQ(connectWiFiOnce(c.timeoutMs), c.joined);

        EXPECT_EQ(fake::now() - start, c.tookMs);
        std::vector<std::string> expected = {"Connecting to main vendo WiFi: Vendo-Main", c.dots};
        if (c.joined) {
            expected.push_back("Main WiFi IP: 10.0.0.23");
            expected.push_back("MAC: 5C:CF:7F:12:AB:34");
        } else {
            expected.push_back("Main WiFi connection failed.");
        }
        EXPECT_EQ(fake::serialLines(), expected);
        EXPECT_EQ(fake::pinLevel(gpioRelayPin), levelFor(true, kRelayActiveLow)) << "boot lock while joining";
        EXPECT_EQ(wifiLostSince, c.joined ? 0u : 1234u);
        ASSERT_FALSE(fake::radioState().joins.empty());
        EXPECT_EQ(fake::radioState().joins.back().ssid, kSsid);
        EXPECT_EQ(fake::radioState().joins.back().password, kPass);
        EXPECT_EQ(fake::radioState().mode, WIFI_STA);
    }
}

TEST_F(NetworkLink, WiFiJoinNeedsAnSsidAndIsNotRepeatedWhileConnected) {
    fake::addWifiNetwork(kSsid, kPass, 0);
    wifiSSID = "";
    size_t joins = fake::radioState().joins.size();
    fake::clearSerial();
    EXPECT_FALSE(connectWiFiOnce(4000));
    EXPECT_EQ(fake::radioState().joins.size(), joins);
    EXPECT_TRUE(fake::serialLines().empty());

    wifiSSID = kSsid;
    ASSERT_TRUE(connectWiFiOnce(4000));
    joins = fake::radioState().joins.size();
    fake::clearSerial();
    uint32_t start = fake::now();
    EXPECT_TRUE(connectWiFiOnce(4000));
    EXPECT_EQ(fake::radioState().joins.size(), joins);
    EXPECT_TRUE(fake::serialLines().empty());
    EXPECT_EQ(fake::now(), start);
}

TEST_F(NetworkLink, AnOpenNetworkIsJoinedWithTheEmptyPassword) {
    fake::addWifiNetwork("Open-Vendo", "", 300);
    wifiSSID = "Open-Vendo";
    wifiPass = "";
    wifiBeginCalled = false;  // a new network: the join at boot was for another
    EXPECT_TRUE(connectWiFiOnce(4000));
    EXPECT_EQ(fake::radioState().joins.back().password, "");
}

TEST_F(NetworkLink, EthernetMacComesFromTheChip) {
    if (!kLanBuild) {
        EXPECT_EQ(ethMacString(), "02:4B:4F:52:56:41") << "no bring-up yet";
    }
#if defined(ESP32)
    struct Case {
        uint64_t efuse;
        const char* mac;
    } cases[] = {{0x0000A4CF12345678ULL, "02:4B:4F:34:56:78"}, {0x0000A4CF12000001ULL, "02:4B:4F:00:00:01"}};
    for (const auto& c : cases) {
        fake::setEfuseMac(c.efuse);
#else
    struct Case {
        uint32_t id;
        const char* mac;
    } cases[] = {{0x00C0FFEE, "02:4B:4F:C0:FF:EE"}, {0xABC, "02:4B:4F:00:0A:BC"}, {0xFFABCDEF, "02:4B:4F:AB:CD:EF"}};
    for (const auto& c : cases) {
        fake::setChipId(c.id);
#endif
        buildEthernetMAC();
        EXPECT_EQ(ethMacString(), c.mac);
    }
}

TEST_F(NetworkLink, LinkTestAndMacFollowTheLinkInUse) {
    EXPECT_FALSE(networkConnected());
    fake::addWifiNetwork(kSsid, kPass, 0);
    ASSERT_TRUE(connectWiFiOnce(4000));
    EXPECT_TRUE(networkConnected());
    EXPECT_EQ(networkMACAddress(), "5C:CF:7F:12:AB:34");
    fake::setInRange(kSsid, false);
    EXPECT_FALSE(networkConnected());
}

#if KORVA_LAN_MODE

TEST_F(NetworkLink, EthernetBringUp) {
    struct Case {
        const char* what;
        fake::Cable cable;
        bool dhcp;
        int failuresFirst;
        bool connected;
        const char* ls;
        std::vector<std::string> tail;
        uint32_t tookMs;
    } cases[] = {
        {"lease at once", fake::Cable::On, true, 0, true, "", {"LAN IP: 10.0.0.60", "LAN MAC: 02:4B:4F:"}, 500},
        {"lease on the second attempt", fake::Cable::On, true, 1, true, "L",
         {"LAN IP: 10.0.0.60", "LAN MAC: 02:4B:4F:"}, 5000},
        // Attempts start at 0 and 4500 ms; the second runs to its end.
        {"no DHCP server", fake::Cable::On, false, 0, false, "LL", {"W5500 DHCP failed."}, 9000},
        {"lease, then the link reads off", fake::Cable::Off, true, 0, false, "",
         {"W5500 link is OFF. Check LAN cable/switch."}, 500},
        {"link state unknown counts as on", fake::Cable::Unknown, true, 0, true, "",
         {"LAN IP: 10.0.0.60", "LAN MAC: 02:4B:4F:"}, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::resetWorld();
        restart();
        fake::ethernet().cable = c.cable;
        fake::ethernet().dhcpServer = c.dhcp;
        fake::ethernet().dhcpFailuresFirst = c.failuresFirst;
        fake::clearSerial();
        wifiLostSince = 1234;
        setRelayReadyIdle();
        uint32_t start = fake::now();

        EXPECT_EQ(connectLANOnce(6000), c.connected);

        EXPECT_EQ(fake::now() - start, c.tookMs);
        EXPECT_EQ(lanConnected, c.connected);
        const auto& lines = fake::serialLines();
        ASSERT_EQ(lines.size(), 2 + c.tail.size());
        EXPECT_EQ(lines[0], "Starting W5500 Ethernet (DHCP)...");
        EXPECT_EQ(lines[1], c.ls);
        for (size_t i = 0; i < c.tail.size(); i++) EXPECT_EQ(lines[2 + i].rfind(c.tail[i], 0), 0u) << lines[2 + i];
        EXPECT_EQ(wifiLostSince, c.connected ? 0u : 1234u);
        EXPECT_EQ(fake::pinLevel(gpioRelayPin), levelFor(true, kRelayActiveLow)) << "boot lock while connecting";

        const auto& eth = fake::ethernetState();
        ASSERT_FALSE(eth.attempts.empty());
        for (const auto& a : eth.attempts) {
            EXPECT_EQ(a.mac, std::vector<uint8_t>(korvaEthMac, korvaEthMac + 6));
            EXPECT_EQ(a.timeout, 4000u);
            EXPECT_EQ(a.responseTimeout, 2000u);
        }
        EXPECT_EQ(eth.chipSelect, kEsp32 ? 5 : 15);
        // The ESP32 bus on the header's pins; the ESP8266's fixed hardware bus.
        const std::vector<int> esp32Bus = {18, 19, 23, 5};
        EXPECT_EQ(eth.spiPins, kEsp32 ? esp32Bus : std::vector<int>());
        if (c.connected) {
            EXPECT_EQ(lines.back(), "LAN MAC: " + ethMacString().bytes());
        }
    }
}

TEST_F(NetworkLink, EthernetComesFirstAndWiFiIsTheFallback) {
    fake::addWifiNetwork(kSsid, kPass, 0);
    fake::clearSerial();
    EXPECT_TRUE(connectRuntimeNetworkOnce(4000));
    EXPECT_TRUE(serialHasLine("LAN unavailable; falling back to WiFi if configured."));
    EXPECT_FALSE(lanConnected);
    EXPECT_EQ(networkMACAddress(), "5C:CF:7F:12:AB:34");

    fake::plugLan();
    WiFi.disconnect();
    size_t joins = fake::radioState().joins.size();
    fake::clearSerial();
    EXPECT_TRUE(connectRuntimeNetworkOnce(4000));
    EXPECT_TRUE(lanConnected);
    EXPECT_EQ(fake::radioState().joins.size(), joins) << "no WiFi join while Ethernet is up";
    EXPECT_EQ(networkMACAddress(), ethMacString());
    EXPECT_TRUE(networkConnected());

    // Cable pulled: the link test clears the Ethernet state and asks WiFi.
    fake::unplugLan();
    EXPECT_FALSE(networkConnected());
    EXPECT_FALSE(lanConnected);
    EXPECT_EQ(networkMACAddress(), "5C:CF:7F:12:AB:34");
}

#else

TEST_F(NetworkLink, WiFiOnlyBuildsNeverTouchSpi) {
    fake::plugLan();
    fake::addWifiNetwork(kSsid, kPass, 0);
    EXPECT_FALSE(connectLANOnce(6000));
    fake::clearSerial();
    EXPECT_TRUE(connectRuntimeNetworkOnce(4000));
    EXPECT_FALSE(serialHasLine("LAN unavailable; falling back to WiFi if configured."));
    EXPECT_EQ(fake::ethernetState().spiBegins, 0);
    EXPECT_TRUE(fake::ethernetState().attempts.empty());
}

#endif

TEST(FormEncoding, EncodesByteByByte) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"a b&c", "a+b%26c"},
        {"=+%/?#", "%3D%2B%25%2F%3F%23"},
        {"\xc3\xa9", "%C3%A9"},
        {"\xe2\x82\xac", "%E2%82%AC"},
        {"\x01\n\x7f\xff", "%01%0A%7F%FF"},
        {"\"'<>", "%22%27%3C%3E"},
    };
    for (const auto& c : cases) EXPECT_EQ(urlEncode(String::fromBytes(c.in)).bytes(), c.out) << c.in;
    EXPECT_EQ(pairBody("device key", "a&b=c d"), "device+key=a%26b%3Dc+d");
    // What the main unit decodes is what was encoded.
    std::string all;
    for (int i = 1; i < 256; i++) all.push_back(static_cast<char>(i));
    auto fields = web::decodeForm(pairBody("k", String::fromBytes(all)).bytes());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].second, all);
}

TEST(JsonFlags, TrueOnlyRightAfterKeyAndColon) {
    struct Case {
        std::string json;
        bool value;
    } cases[] = {
        {R"({"a":true})", true},
        {R"({"a": true})", true},
        {"{\"a\":\t \ttrue}", true},
        {R"({"a":truex})", true},
        {R"({"a" : true})", false},  // space before the colon
        {"{\"a\":\ntrue}", false},   // line breaks are not skipped
        {R"({"a":"true"})", false},
        {R"({"a":false})", false},
        {R"({"a":True})", false},
        {R"({"a":tru)", false},
        {R"({"a":)", false},
        {R"({"ba":true})", false},
        {R"({"a":false,"a":true})", false},
        {R"({"b":1,"a":true})", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonBoolValue(String::fromBytes(c.json), "a"), c.value) << c.json;
}

// ---------------------------------------------------------------------------
// Requests to the main unit, over the link the build uses: the W5500's
// socket in LAN builds, the WiFi station's otherwise. Both write the request
// themselves and read the answer with a limit on the whole of it.
// ---------------------------------------------------------------------------

// The limit on a whole answer, from the end of the request.
constexpr uint32_t kAnswerLimitMs = kLanBuild ? 5000 : 4000;

class Requests : public OnlineUnitTest {
protected:
    void SetUp() override {
        OnlineUnitTest::SetUp();
        ASSERT_TRUE(apiKey.length() >= 12) << "did not pair";
        ASSERT_EQ(lanConnected, kLanBuild);
        mainUnit.clearRequests();
        fake::clearSerial();
    }

    static backend::Link link() { return kLanBuild ? backend::Link::Ethernet : backend::Link::Station; }

    int post(const Answer& answer, String& body, const char* path = "/tally-box/api/status") {
        mainUnit.respond = [answer](const bench::MainUnitRequest&) { return answer; };
        int code = 0;
        body = postForm(path, "device_key=k&api_key=a", code);
        return code;
    }
};

TEST_F(Requests, TheExactRequestLines) {
    int code = 0;
    String body = pairBody("device_key", "dk 1") + "&" + pairBody("note", "a&b");
    String answer = postForm("/tally-box/api/status", body, code);
    EXPECT_EQ(code, 403);  // no unit has that key
    ASSERT_EQ(mainUnit.requests().size(), 1u);
    const auto& r = mainUnit.requests()[0];
    EXPECT_EQ(r.link, link());
    EXPECT_EQ(r.raw, "POST /tally-box/api/status HTTP/1.1\r\nHost: 10.0.0.1\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                         std::to_string(body.length()) + "\r\nConnection: close\r\n\r\n" + body.bytes());
    EXPECT_EQ(r.form, (std::vector<std::pair<std::string, std::string>>{{"device_key", "dk 1"}, {"note", "a&b"}}));
    const auto& attempt = fake::connectAttempts().back();
    EXPECT_EQ(attempt.link, link());
    EXPECT_EQ(attempt.host, "10.0.0.1");
    EXPECT_EQ(attempt.port, 8080);
    if (!kLanBuild) {
        EXPECT_EQ(attempt.timeoutMs, 4000u) << "connecting over WiFi gives up after 4 s";
    }
    EXPECT_TRUE(fake::sessions().back()->clientClosed) << "the connection is closed after the answer";
    EXPECT_EQ(answer, "{\"ok\":false,\"error\":\"not paired\"}");
    EXPECT_EQ(fake::serialLines(),
              (std::vector<std::string>{"POST /tally-box/api/status code=403", "{\"ok\":false,\"error\":\"not paired\"}"}));
}

TEST_F(Requests, OnlyStatusAndPulseAnswersReachTheConsole) {
    mainUnit.respond = [](const bench::MainUnitRequest&) { return MainUnit::json(200, "{\"api_key\":\"secret-key-123\"}"); };
    struct Case {
        const char* path;
        bool echoed;
    } cases[] = {{"/tally-box/api/register", false}, {"/tally-box/api/status", true}, {"/tally-box/api/pulse", true}};
    for (const auto& c : cases) {
        fake::clearSerial();
        int code = 0;
        EXPECT_EQ(postForm(c.path, "a=1", code), "{\"api_key\":\"secret-key-123\"}");
        std::vector<std::string> expected = {std::string("POST ") + c.path + " code=200"};
        if (c.echoed) expected.push_back("{\"api_key\":\"secret-key-123\"}");
        EXPECT_EQ(fake::serialLines(), expected) << c.path;
    }
    // An empty answer adds no line.
    mainUnit.respond = [](const bench::MainUnitRequest&) { return MainUnit::json(200, ""); };
    fake::clearSerial();
    int code = 0;
    postForm("/tally-box/api/pulse", "a=1", code);
    EXPECT_EQ(fake::serialLines(), std::vector<std::string>{"POST /tally-box/api/pulse code=200"});
}

// The host and port come from the server URL; a port that names no server
// (above 65535, or negative) is refused before any connection, with the
// line of a failed connection, instead of being wrapped into another port.
TEST_F(Requests, HostAndPortFromTheServerUrl) {
    struct Case {
        const char* server;
        const char* host;
        int port;  // -1: no connection tried
        const char* shownPort;
    } cases[] = {
        {"http://10.0.0.9", "10.0.0.9", 80, "80"},
        {"https://main.local", "main.local", 80, "80"},
        {"https://main.local:8443/x/y", "main.local", 8443, "8443"},
        {"http://10.0.0.9:0", "10.0.0.9", 80, "80"},
        {"http://10.0.0.9:abc", "10.0.0.9", 80, "80"},
        {"10.0.0.9:81", "10.0.0.9", 81, "81"},
        {"http://10.0.0.9:65536", "10.0.0.9", -1, "65536"},
        {"http://10.0.0.9:104071", "10.0.0.9", -1, "104071"},
        {"http://10.0.0.9:-5", "10.0.0.9", -1, "-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        korvaServer = c.server;
        size_t attempts = fake::connectAttempts().size();
        fake::clearSerial();
        int code = 0;
        EXPECT_EQ(postForm("/tally-box/api/pulse", "a=1", code), "");
        EXPECT_EQ(code, -1);
        EXPECT_FALSE(requestWentOut(code));
        EXPECT_EQ(fake::serialLines(),
                  std::vector<std::string>{std::string("HTTP raw connect failed: ") + c.host + ":" + c.shownPort});
        if (c.port < 0) {
            EXPECT_EQ(fake::connectAttempts().size(), attempts);
        } else {
            ASSERT_EQ(fake::connectAttempts().size(), attempts + 1);
            EXPECT_EQ(fake::connectAttempts().back().host, c.host);
            EXPECT_EQ(fake::connectAttempts().back().port, c.port);
        }
    }
    // The right place: the main unit answers there.
    korvaServer = cleanServer("http://10.0.0.1:8080/");
    int code = 0;
    postForm("/tally-box/api/pulse", "a=1", code);
    EXPECT_EQ(code, 403);
}

// What the code tells the caller: a status that came back whole; -1 when
// nothing (or not all) of the request was written; -11 when it was written
// but no whole answer came, so the main unit may have acted on it.
TEST_F(Requests, StatusAndBodyFromTheAnswer) {
    Answer cutInBody = MainUnit::json(200, "{\"active\":true}");
    cutInBody.cutAfter = MainUnit::response(200, cutInBody.body).size() - 5;
    Answer silentOpen = MainUnit::json(200, "{}");
    silentOpen.delayMs = 30000;
    silentOpen.close = false;
    struct Case {
        const char* what;
        Answer answer;
        int code;
        std::string body;
    } cases[] = {
        {"ordinary", MainUnit::json(200, "{}"), 200, "{}"},
        {"403", [] { Answer a; a.raw = "HTTP/1.1 403 Forbidden\r\n\r\n{\"ok\":false}"; return a; }(), 403, "{\"ok\":false}"},
        {"whole by its length, the server silent and open",
         [] { Answer a = MainUnit::json(201, "{\"a\":1}"); a.close = false; return a; }(), 201, "{\"a\":1}"},
        {"more than its length: the rest is not the body",
         [] { Answer a; a.raw = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}junk"; return a; }(), 200, "{}"},
        {"until close", [] { Answer a; a.raw = "HTTP/1.1 200 OK\r\n\r\n{\"b\":1}"; return a; }(), 200, "{\"b\":1}"},
        {"chunked, coding undone",
         [] { Answer a; a.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n5\r\ntrue}\r\n0\r\n\r\n"; a.close = false; return a; }(),
         200, "{\"a\":true}"},
        {"no blank line: all of it is the body", [] { Answer a; a.raw = "HTTP/1.1 200 OK\r\n{\"active\":true}"; return a; }(), 200,
         "HTTP/1.1 200 OK\r\n{\"active\":true}"},
        {"first blank line splits", [] { Answer a; a.raw = "HTTP/1.1 200 OK\r\n\r\nA\r\n\r\nB"; return a; }(), 200, "A\r\n\r\nB"},
        {"three characters after the space", [] { Answer a; a.raw = "HTTP/1.1 201"; return a; }(), 201, "HTTP/1.1 201"},
        {"letters", [] { Answer a; a.raw = "HTTP/1.1 abc\r\n\r\n"; return a; }(), 0, ""},
        // Written whole, no whole answer.
        {"not HTTP", [] { Answer a; a.raw = "garbage"; return a; }(), -11, ""},
        {"two characters after the space", [] { Answer a; a.raw = "HTTP/1.1 20"; return a; }(), -11, ""},
        {"closed without a byte", [] { Answer a; a.raw = "x"; a.cutAfter = 0; return a; }(), -11, ""},
        {"closed inside the body", cutInBody, -11, ""},
        {"closed inside a chunk",
         [] { Answer a; a.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n{\"a\":"; return a; }(), -11, ""},
        {"no answer at all", silentOpen, -11, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        String body;
        EXPECT_EQ(post(c.answer, body), c.code);
        EXPECT_EQ(body.bytes(), c.body);
        EXPECT_TRUE(requestWentOut(c.code));
        EXPECT_TRUE(fake::sessions().back()->clientClosed);
    }
    // Nobody listening: nothing was sent.
    mainUnit.stop();
    String body;
    EXPECT_EQ(post(MainUnit::json(200, "{}"), body), -1);
    EXPECT_FALSE(requestWentOut(-1));
    EXPECT_EQ(lastSerialLine(), "HTTP raw connect failed: 10.0.0.1:8080");
    mainUnit.start();
}

TEST_F(Requests, AnswerKeptTo4096Bytes) {
    std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    std::string body = "{\"pad\":\"" + std::string(5000, 'x') + "\",\"active\":true}";
    Answer a;
    a.raw = head + body;
    String got;
    EXPECT_EQ(post(a, got), 200);
    EXPECT_EQ(got.bytes(), body.substr(0, 4096 - head.size()));
    EXPECT_FALSE(jsonBoolValue(got, "active")) << "JSON beyond the cut is not seen";

    // A server that never stops sending does not hold the unit: reading ends
    // at the cut, not when the server is done.
    a.raw = head + std::string(40000, 'y');
    a.pieceBytes = 1000;
    a.pieceGapMs = 500;
    uint32_t start = fake::now();
    EXPECT_EQ(post(a, got), 200);
    EXPECT_EQ(got.length(), 4096 - head.size());
    EXPECT_LT(fake::now() - start, kAnswerLimitMs);
}

// The answer has its limit from the end of the request, however its bytes
// come: a head or a body that drips is given up at the limit, as no answer.
TEST_F(Requests, TheWholeAnswerWithinItsLimit) {
    const std::string body = "{\"active\":true,\"allowed\":true}";
    const std::string whole = MainUnit::response(200, body);
    const size_t headSize = whole.size() - body.size();
    struct Case {
        const char* what;
        size_t firstPiece;  // sent at once
        uint32_t lastAtMs;  // the rest, this long after the request
        int code;
        std::string body;
    } cases[] = {
        {"the last bytes just in time", whole.size() - 4, kAnswerLimitMs - 100, 200, body},
        {"the last bytes too late", whole.size() - 4, kAnswerLimitMs + 100, -11, ""},
        {"the head's end too late", headSize - 2, kAnswerLimitMs + 100, -11, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answer a;
        a.raw = whole;
        a.pieceBytes = c.firstPiece;
        a.pieceGapMs = c.lastAtMs;
        a.close = false;  // the server never closes
        String got;
        uint32_t start = fake::now();
        EXPECT_EQ(post(a, got), c.code);
        EXPECT_EQ(got.bytes(), c.body);
        uint32_t took = fake::now() - start;
        EXPECT_LE(took, kAnswerLimitMs + 5);
    }
    // A byte every half second for a minute, of the head and of the body:
    // read up to the limit, then given up.
    for (size_t from : {size_t(0), headSize}) {
        SCOPED_TRACE(from == 0 ? "dripping head" : "dripping body");
        Answer a = MainUnit::json(200, body + std::string(120, ' '));
        a.pieceFrom = from;
        a.pieceBytes = 1;
        a.pieceGapMs = 500;
        String got;
        uint32_t start = fake::now();
        EXPECT_EQ(post(a, got), -11);
        EXPECT_EQ(got, "");
        EXPECT_GE(fake::now() - start, kAnswerLimitMs);
        EXPECT_LE(fake::now() - start, kAnswerLimitMs + 5);
    }
}

// A main unit whose host is switched off answers nothing, not even a
// refusal: the connection is given up after its timeout.
TEST_F(Requests, AHostThatIsOffCostsTheConnectTimeout) {
    mainUnit.switchOff();
    uint32_t start = fake::now();
    String body;
    EXPECT_EQ(post(MainUnit::json(200, "{}"), body), -1);
    EXPECT_EQ(fake::now() - start, kLanBuild ? 1000u : 4000u);
    mainUnit.start();
}

#if KORVA_LAN_MODE

// ---------------------------------------------------------------------------
// The W5500's own server, its bus and its lease
// ---------------------------------------------------------------------------

class LanUnit : public OnlineUnitTest {
protected:
    void SetUp() override {
        OnlineUnitTest::SetUp();
        ASSERT_TRUE(lanConnected);
        ASSERT_TRUE(runtimeAPIStarted);
        fake::clearSerial();
    }
    static std::string keysBody(const std::string& members) {
        return "{\"device_key\":\"" + deviceKey.bytes() + "\",\"api_key\":\"" + apiKey.bytes() + "\"," + members + "}";
    }
};

TEST_F(LanUnit, ThePinEndpointAnswersOverTheW5500AndOnlyThere) {
    EXPECT_FALSE(fake::wifiUp());
    // The WiFi web server is not on the W5500's network.
    EXPECT_EQ(fake::request(HTTP_POST, "/api/gpio/apply", keysBody("\"relay\":\"GPIO1\"")).code, -1);
    auto r = lanRequest("POST", "/api/gpio/apply", keysBody("\"relay\":\"GPIO1\""));
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.contentType, "application/json");
    EXPECT_EQ(r.body, kAppliedBody);
    EXPECT_EQ(gpioRelayPin, 1);
    // The same handler: the same refusals.
    r = lanRequest("POST", "/api/gpio/apply", "{\"device_key\":\"x\"}");
    EXPECT_EQ(r.code, 403);
    EXPECT_EQ(r.body, errorBody("invalid device_key"));
    // The loop serves it as well.
    auto client = fake::lanConnect("POST /api/gpio/apply HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(client);
    unit::runFor(50, [&] { return client->unitClosed; });
    EXPECT_EQ(client->fromUnit.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << client->fromUnit;
}

TEST_F(LanUnit, TheRequestReaderIsBoundedInSizeAndTime) {
    // A body announced past the limit is refused before it is read.
    auto big = fake::lanConnect("POST /api/gpio/apply HTTP/1.1\r\nContent-Length: 100000\r\n\r\n{");
    ASSERT_TRUE(big);
    uint32_t start = fake::now();
    serveLANClient();
    EXPECT_EQ(big->fromUnit.rfind("HTTP/1.1 413 ", 0), 0u) << big->fromUnit;
    EXPECT_TRUE(big->unitClosed);
    // A head that never ends is cut at the size limit.
    auto endless = fake::lanConnect("POST /api/gpio/apply HTTP/1.1\r\nX: " + std::string(5000, 'x'));
    serveLANClient();
    EXPECT_EQ(endless->fromUnit.rfind("HTTP/1.1 413 ", 0), 0u);
    // A request that stops half-way holds the loop 5 s at most.
    auto half = fake::lanConnect("POST /api/gpio/apply HTTP/1.1\r\nContent-Length: 50\r\n\r\n{\"dev");
    start = fake::now();
    serveLANClient();
    EXPECT_EQ(half->fromUnit.rfind("HTTP/1.1 408 ", 0), 0u);
    EXPECT_LE(fake::now() - start, 5010u);
    EXPECT_GE(fake::now() - start, 5000u);
    EXPECT_EQ(currentPins(), compiledPins());
}

TEST_F(LanUnit, TheBusPinsBelongToTheW5500) {
    // SPI.begin took the bus; nothing of the unit was set up on it (the board
    // fake fails the test where that happens).
    EXPECT_EQ(fake::claimedPinUses(), 0);
    EXPECT_TRUE(fake::pinClaimed(kEsp32 ? KORVA_LAN_SPI_SCK : 14));
    EXPECT_TRUE(fake::pinClaimed(KORVA_LAN_SPI_CS));
    // An ESP32 LAN build brings the TCP/IP stack up without joining.
    EXPECT_EQ(fake::serversBeforeNetworkStack(), 0);
    EXPECT_NE(fake::radioState().mode, WIFI_OFF);
    EXPECT_TRUE(fake::radioState().joins.empty());
}

TEST_F(LanUnit, ALeaseThatCannotBeRenewedTakesTheLinkDownAndALeaseIsTakenAgain) {
    fake::ethernet().leaseTimeMs = 60000;
    // Renewed half-way through while the server agrees.
    ASSERT_EQ(unit::runFor(31000), unit::Run::Elapsed);
    EXPECT_EQ(fake::ethernetState().renewals, 1);
    EXPECT_TRUE(lanConnected);
    const size_t leasesBefore = fake::ethernetState().attempts.size();

    fake::ethernet().renewRefused = true;
    unit::runFor(31000, [] { return !lanConnected; });
    EXPECT_FALSE(lanConnected);
    EXPECT_EQ(serialCount("W5500 DHCP lease renew failed; LAN link down."), 1);

    // The reconnect path leases afresh (the server hands out new leases).
    fake::ethernet().renewRefused = false;
    unit::runFor(20000, [] { return lanConnected; });
    EXPECT_TRUE(lanConnected);
    EXPECT_GT(fake::ethernetState().attempts.size(), leasesBefore);
    EXPECT_EQ(serialCount("W5500 DHCP lease renew failed; LAN link down."), 1);
    // The pin endpoint still answers over the new lease.
    EXPECT_EQ(lanRequest("POST", "/api/gpio/apply", keysBody("\"relay\":\"GPIO1\"")).code, 200);
}

#endif  // KORVA_LAN_MODE

// ---------------------------------------------------------------------------
// Hostile answers, on whichever link the build uses
// ---------------------------------------------------------------------------

class HostileAnswers : public OnlineUnitTest {};

// Random answers to the register and status calls: the unit never reads out
// of bounds (the bench runs under the sanitizers), pairs only on a proper
// answer, and its relay always shows the flags line it printed.
TEST_F(HostileAnswers, NeverCrashAndNeverLie) {
    std::mt19937 rng(4242);
    const std::vector<std::string> pieces = {
        "HTTP/1.1 200 OK\r\n", "HTTP/1.1 403 X\r\n", "\r\n\r\n", "\r\n", "{", "}", "\"", "\\", ":", ",", " ", "\t",
        "\"device_key\"", "\"api_key\"", "\"active\":", "\"allowed\":", "\"relay_on\":", "\"relay_test\":", "true",
        "false", "\"0123456789abcdef\"", std::string(3000, 'z'), std::string("\0\xff\x80", 3), "Content-Length: 99\r\n"};
    const std::string proper = MainUnit::response(
        200, "{\"device_key\":\"dk-main\",\"api_key\":\"0123456789abcdef\",\"active\":true,\"allowed\":true}");
    int paired = 0, polled = 0;
    for (int n = 0; n < 300; n++) {
        // A proper answer spoilt, or pieces thrown together.
        std::string raw = rng() % 3 == 0 ? proper : "";
        int count = static_cast<int>(rng() % 12);
        for (int i = 0; i < count; i++) raw += pieces[rng() % pieces.size()];
        Answer a;
        a.raw = raw;
        if (rng() % 3 == 0) a.cutAfter = rng() % (raw.size() + 1);
        if (rng() % 4 == 0) {
            a.pieceBytes = 1 + rng() % 50;
            a.pieceGapMs = rng() % 300;
        }
        mainUnit.respond = [a](const bench::MainUnitRequest&) { return a; };

        if (rng() % 2) {
            String keyBefore = apiKey;
            if (registerTallybox()) {
                paired++;
                ASSERT_GE(apiKey.length(), 12u);
                ASSERT_GT(deviceKey.length(), 0u);
            } else {
                ASSERT_EQ(apiKey, keyBefore);
            }
        } else {
            saveCredentials(deviceKey, kApiKey);
            fake::clearSerial();
            pollStatus();
            for (const auto& line : fake::serialLines()) {
                if (line.rfind("allowed=", 0) != 0) continue;
                polled++;
                bool on = line.find("relay_on=1") != std::string::npos;
                ASSERT_EQ(fake::pinLevel(gpioRelayPin), levelFor(on, kRelayActiveLow)) << line;
            }
        }
        if (setupPortalRunning) {  // a 403 without a pairing key opens it
            mainUnit.respond = nullptr;
            restart();
        }
    }
    EXPECT_GT(paired, 0) << "the generator never builds a pairing answer";
    EXPECT_GT(polled, 0) << "the generator never builds a status answer";
}

} // namespace
