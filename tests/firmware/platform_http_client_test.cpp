// The cores' HTTP client (HTTPClient, ESP8266HTTPClient) as the host layer
// has it, over WiFi on the bench: the code it reports for each way a POST
// can end, and why the firmware reads its answers itself. Not a failure
// whose request was written whole is -1, -2 or -3; a connection gone by the
// time the request has been written is -4 (the main unit may have taken
// it), -5 when it goes while the head is read, -11 when no byte comes for
// the timeout. The timeout restarts with every byte of the head, so a
// server that drips it holds the caller for as long as it drips.
#include "bench.h"

#include "http_client_class.h"

namespace {

using bench::Answer;
using bench::MainUnit;

// A server that hangs up as soon as the request's first bytes come.
class HangsUpAtOnce : public fake::TcpServer {
public:
    HangsUpAtOnce() { fake::listen("10.0.0.1", 8081, this); }
    ~HangsUpAtOnce() override { fake::unlisten(this); }
    void onData(fake::TcpSession& session) override { session.close(); }
};

class PlatformHttpClient : public UnitTest {
protected:
    MainUnit mainUnit;
    void prepare() override {
        fake::addWifiNetwork("Vendo-Main", "vendo-pass-123");
        provision("Vendo-Main", "vendo-pass-123");
    }
    void SetUp() override {
        UnitTest::SetUp();
        fake::unplugLan();
        ASSERT_TRUE(fake::stationConnected());
        mainUnit.clearRequests();
    }

    int post(const char* url, uint32_t& tookMs, bool begin = true) {
        WiFiClient client;
        HTTPClient http;
        if (begin) {
            EXPECT_TRUE(http.begin(client, url));
        }
        http.setTimeout(4000);
        uint32_t start = fake::now();
        int code = http.POST(String("pulses=3"));
        tookMs = fake::now() - start;
        http.end();
        return code;
    }
};

TEST_F(PlatformHttpClient, TheCodeOfEachWayAPostEnds) {
    HangsUpAtOnce hangsUp;
    struct Case {
        const char* what;
        const char* url;
        std::optional<Answer> answer;
        int code;
        bool reachedMainUnit;  // the main unit has the whole request
    } cases[] = {
        {"answered", "http://10.0.0.1:8080/x", MainUnit::json(200, "{}"), 200, true},
        {"nobody listening", "http://10.0.0.2:8080/x", std::nullopt, HTTPC_ERROR_CONNECTION_REFUSED, false},
        {"hung up during the request", "http://10.0.0.1:8081/x", std::nullopt, HTTPC_ERROR_SEND_PAYLOAD_FAILED, false},
        {"closed at once after the request", "http://10.0.0.1:8080/x",
         [] { Answer a; a.raw = "x"; a.cutAfter = 0; return a; }(), HTTPC_ERROR_NOT_CONNECTED, true},
        {"closed inside the head", "http://10.0.0.1:8080/x",
         [] { Answer a; a.raw = "HTTP/1.1 200 OK\r\nContent-"; a.delayMs = 100; return a; }(), HTTPC_ERROR_CONNECTION_LOST,
         true},
        {"answered after 6 s", "http://10.0.0.1:8080/x", [] { Answer a = MainUnit::json(200, "{}"); a.delayMs = 6000; return a; }(),
         HTTPC_ERROR_READ_TIMEOUT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto given = c.answer;
        mainUnit.respond = [given](const bench::MainUnitRequest&) { return given; };
        mainUnit.clearRequests();
        uint32_t took = 0;
        EXPECT_EQ(post(c.url, took), c.code);
        EXPECT_EQ(mainUnit.requests().size(), c.reachedMainUnit ? 1u : 0u);
    }
    // Without begin() the client has nowhere to connect: -1, as a refusal.
    uint32_t took = 0;
    EXPECT_EQ(post("", took, false), HTTPC_ERROR_CONNECTION_REFUSED);
}

TEST_F(PlatformHttpClient, ADrippingHeadHoldsThePostForAsLongAsItDrips) {
    const std::string body = "{\"active\":true}";
    Answer a = MainUnit::json(200, body);
    a.pieceBytes = 1;
    a.pieceGapMs = 500;  // the head alone is some 80 bytes: 40 s
    mainUnit.respond = [a](const bench::MainUnitRequest&) { return a; };
    uint32_t took = 0;
    EXPECT_EQ(post("http://10.0.0.1:8080/x", took), 200);
    const size_t headSize = MainUnit::response(200, body).size() - body.size();
    EXPECT_GE(took, (headSize - 1) * 500) << "the 4 s timeout never ran out";
}

} // namespace
