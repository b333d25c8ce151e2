// The unit's life on simulated time, against the simulated main unit: boot,
// pairing, the status poll and the relay, pulses, a rejected key, a refused
// pairing, a lost network, a unit that boots offline, and a portal save
// followed by service.
#include "bench.h"

namespace {

using bench::Answer;
using bench::MainUnit;

const std::string kRegister = "/tally-box/api/register";
const std::string kStatus = "/tally-box/api/status";
const std::string kPulse = "/tally-box/api/pulse";
const std::string kRefusedReason =
    "Auto-detect failed or New Device Detection is disabled. Enter Admin Pairing Key here, then save setup.";
const std::string kRegisterFailed = "Register/detect failed. Check Admin > Tally Box and main WiFi.";
const std::string kOfflineNotice =
    "Main vendo LAN/WiFi is still offline; keeping saved setup and continuing reconnect. Hold SETUP pin during boot to "
    "reconfigure.";
const std::string kNotReachable =
    "Main vendo network is not reachable yet. LAN/WiFi will retry silently; hold SETUP pin to reconfigure.";

#if defined(ESP32)
const std::string kChipHex = "a4cf12345678";
const std::string kEthMac = "02:4B:4F:34:56:78";
#else
const std::string kChipHex = "c0ffee";
const std::string kEthMac = "02:4B:4F:C0:FF:EE";
#endif

bool relayOn() { return fake::pinLevel(gpioRelayPin) == levelFor(true, kRelayActiveLow); }

std::vector<std::string> linesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : fake::serialLines())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

bool linesInOrder(const std::vector<std::string>& wanted) {
    size_t i = 0;
    for (const auto& l : fake::serialLines())
        if (i < wanted.size() && l == wanted[i]) i++;
    return i == wanted.size();
}

class RunLoop : public OnlineUnitTest {
protected:
    void SetUp() override {
        OnlineUnitTest::SetUp();
        ASSERT_GE(apiKey.length(), 12u) << "the unit did not pair at boot";
    }

    // Runs until the main unit has seen one more request to path.
    void runUntilRequest(const std::string& path, uint32_t limitMs = 20000) {
        size_t before = mainUnit.requestsTo(path).size();
        auto ran = unit::runFor(limitMs, [&] { return mainUnit.requestsTo(path).size() > before; });
        ASSERT_EQ(ran, unit::Run::Done) << "no request to " << path;
    }

    void setFlags(bool active, bool allowed, bool relay = false, bool test = false) {
        mainUnit.flags = {active, allowed, relay, test};
        runUntilRequest(kStatus);
    }
};

TEST_F(RunLoop, BootRegistersAndPairs) {
    EXPECT_TRUE(linesInOrder({"", "Korva Tally Box Firmware v3.7.11 ESP32/ESP8266 Remote GPIO + Optional LAN",
                              "Device Key: tally-box-" + kChipHex,
                              kLanBuild ? "Starting W5500 Ethernet (DHCP)..." : "Connecting to main vendo WiFi: Vendo-Main",
                              "POST " + kRegister + " code=200", "Detected/paired by Korva.",
                              "Device Key: tally-box-" + kChipHex}));

    auto registers = mainUnit.requestsTo(kRegister);
    ASSERT_EQ(registers.size(), 1u);
    const auto& r = registers[0];
    EXPECT_EQ(r.link, kLanBuild ? backend::Link::Ethernet : backend::Link::Station);
    EXPECT_EQ(r.form, (std::vector<std::pair<std::string, std::string>>{
                          {"name", "Korva Tally Box"},
                          {"model", kEsp32 ? "ESP32 38-pin" : "ESP8266 / WEMOS"},
                          {"board_id", kChipHex},
                          {"chip_id", kChipHex},
                          {"mac", kLanBuild ? kEthMac : "5C:CF:7F:12:AB:34"},
                          {"device_key", "tally-box-" + kChipHex}}));

    EXPECT_EQ(apiKey, mainUnit.apiKeyToIssue.c_str());
    EXPECT_EQ(flashSlot(layout::kApiKey), mainUnit.apiKeyToIssue);
    EXPECT_FALSE(relayOn()) << "ready idle after pairing at boot";
    EXPECT_TRUE(runtimeAPIStarted);
    EXPECT_EQ(apply("").code, 200) << "the pin endpoint is served";
    for (const auto& l : fake::serialLines())
        EXPECT_EQ(l.find(mainUnit.apiKeyToIssue), std::string::npos) << "the API key reached the console: " << l;
}

TEST_F(RunLoop, RegisterSendsTheKeysItHolds) {
    presetSlot(layout::kPairing, "admin-pairing-key");
    mainUnit.deviceKeyToIssue = "dk-issued-by-main";
    restart();
    auto r = mainUnit.requestsTo(kRegister).back();
    EXPECT_EQ(r.fieldNames(), (std::vector<std::string>{"name", "model", "board_id", "chip_id", "mac", "device_key",
                                                        "api_key", "pairing_token"}));
    EXPECT_EQ(r.field("api_key"), mainUnit.apiKeyToIssue);
    EXPECT_EQ(r.field("pairing_token"), "admin-pairing-key");
    // The main unit's device key replaces the unit's own, from now on.
    EXPECT_EQ(deviceKey, "dk-issued-by-main");
    EXPECT_EQ(flashSlot(layout::kDeviceKey), "dk-issued-by-main");
    EXPECT_TRUE(serialHasLine("Device Key: dk-issued-by-main"));
    runUntilRequest(kStatus);
    EXPECT_EQ(mainUnit.requestsTo(kStatus).back().field("device_key"), "dk-issued-by-main");
}

TEST_F(RunLoop, PollsEvery1500Ms) {
    mainUnit.clearRequests();
    ASSERT_EQ(unit::runFor(15000), unit::Run::Elapsed);
    auto polls = mainUnit.requestsTo(kStatus);
    ASSERT_GE(polls.size(), 9u);
    for (size_t i = 1; i < polls.size(); i++) {
        uint32_t gap = polls[i].atMs - polls[i - 1].atMs;
        EXPECT_GT(gap, 1500u);
        EXPECT_LE(gap, 1520u);
    }
    for (const auto& p : polls) {
        EXPECT_EQ(p.fieldNames(), (std::vector<std::string>{"device_key", "api_key"}));
        EXPECT_EQ(p.field("device_key"), deviceKey.bytes());
        EXPECT_EQ(p.field("api_key"), mainUnit.apiKeyToIssue);
    }
    // The status answer is echoed; the flags line follows.
    EXPECT_TRUE(linesInOrder({"POST " + kStatus + " code=200",
                              "{\"ok\":true,\"active\":false,\"allowed\":false,\"relay_on\":false,\"relay_test\":false}",
                              "allowed=0 active=0 relay_on=0 relay_test=0"}));
}

TEST_F(RunLoop, PollingGoesOnAcrossTheClockWrap) {
    fake::setMillis(0xFFFFFFFFu - 4000);
    lastStatusPoll = fake::now();
    lastWiFiCheck = fake::now();
    mainUnit.clearRequests();
    ASSERT_EQ(unit::runFor(12000), unit::Run::Elapsed);
    auto polls = mainUnit.requestsTo(kStatus);
    ASSERT_GE(polls.size(), 7u);
    for (size_t i = 1; i < polls.size(); i++) EXPECT_LE(static_cast<uint32_t>(polls[i].atMs - polls[i - 1].atMs), 1520u);
}

TEST_F(RunLoop, RelayFollowsTheFlags) {
    struct Case {
        bool active, allowed, relayOnFlag, relayTest;
        bool relay;
        const char* line;
    } cases[] = {
        {true, true, false, false, true, "allowed=1 active=1 relay_on=1 relay_test=0"},
        {true, false, false, false, false, "allowed=0 active=1 relay_on=0 relay_test=0"},
        {false, true, false, false, false, "allowed=1 active=0 relay_on=0 relay_test=0"},
        {false, false, true, false, true, "allowed=0 active=0 relay_on=1 relay_test=0"},
        {false, false, false, true, false, "allowed=0 active=0 relay_on=0 relay_test=1"},
        {false, false, false, false, false, "allowed=0 active=0 relay_on=0 relay_test=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fake::clearSerial();
        setFlags(c.active, c.allowed, c.relayOnFlag, c.relayTest);
        EXPECT_EQ(relayOn(), c.relay);
        EXPECT_EQ(fake::pinLevel(gpioInsertLedPin), levelFor(c.relay, kLedActiveLow)) << "insert-coin LED with the relay";
        EXPECT_EQ(lastSerialLine(), c.line);
        EXPECT_EQ(tallyboxActive, c.active);
        EXPECT_EQ(tallyboxAllowed, c.allowed);
    }
    // A flag written with a space before its colon reads as false.
    mainUnit.respond = [](const bench::MainUnitRequest& r) -> std::optional<Answer> {
        if (r.path != kStatus) return std::nullopt;
        return MainUnit::json(200, "{\"active\" : true,\"allowed\":true}");
    };
    runUntilRequest(kStatus);
    EXPECT_FALSE(tallyboxActive);
    EXPECT_TRUE(tallyboxAllowed);
    EXPECT_FALSE(relayOn());
}

TEST_F(RunLoop, PulsesGoOutInRequestsOfAtMost100) {
    setFlags(true, true);
    // 250 pulses while the loop is held up elsewhere, coin and bill taking turns.
    for (int i = 0; i < 250; i++) {
        fake::advanceMillis(71);
        pulse(i % 2 ? gpioBillPin : gpioCoinPin);
    }
    ASSERT_EQ(pulseQueue, 250);
    fake::clearSerial();

    const int expected[] = {100, 100, 50};
    for (int pass = 0; pass < 3; pass++) {
        SCOPED_TRACE(pass);
        loop();
        EXPECT_EQ(mainUnit.pulsesReceived().size(), static_cast<size_t>(pass + 1)) << "one request per pass";
        EXPECT_EQ(mainUnit.pulsesReceived().back(), expected[pass]);
        EXPECT_EQ(lastSerialLine(), "{\"ok\":true}");
    }
    EXPECT_EQ(pulseQueue, 0);
    EXPECT_EQ(linesStartingWith("Sending pulses: "),
              (std::vector<std::string>{"Sending pulses: 100", "Sending pulses: 100", "Sending pulses: 50"}));
    auto sent = mainUnit.requestsTo(kPulse);
    EXPECT_EQ(sent[0].fieldNames(), (std::vector<std::string>{"device_key", "api_key", "pulses"}));
    EXPECT_EQ(sent[0].field("pulses"), "100");
    EXPECT_EQ(sent[0].field("api_key"), mainUnit.apiKeyToIssue);
}

TEST_F(RunLoop, PulsesArrivingMeanwhileJoinTheOnesPutBack) {
    setFlags(true, true);
    for (int i = 0; i < 250; i++) {
        fake::advanceMillis(71);
        pulse(gpioCoinPin);
    }
    // The main unit takes its time with the first pulse request; 30 coins
    // come in while the unit waits for it.
    bool slowed = false;
    mainUnit.respond = [&](const bench::MainUnitRequest& r) -> std::optional<Answer> {
        if (r.path != kPulse || slowed) return std::nullopt;
        slowed = true;
        for (int i = 0; i < 30; i++) fake::after(10 + 71 * i, [] { pulse(gpioCoinPin); });
        Answer a = MainUnit::json(200, "{\"ok\":true}");
        a.delayMs = 2500;
        return a;
    };
    // And one edge lands inside the masked window of the put-back.
    int masks = 0;
    fake::onInterruptsMasked([&] {
        if (++masks == 2) {
            fake::advanceMillis(71);
            pulse(gpioBillPin);
        }
    });
    ASSERT_EQ(unit::runFor(10000, [] { return pulseQueue == 0; }), unit::Run::Done);
    fake::onInterruptsMasked(nullptr);
    std::vector<int> sent;
    for (const auto& r : mainUnit.requestsTo(kPulse)) sent.push_back(std::stoi(r.field("pulses")));
    EXPECT_EQ(sent, (std::vector<int>{100, 100, 81}));
}

TEST_F(RunLoop, PulsesAreDroppedUnlessActiveAndAllowed) {
    struct Case {
        bool active, allowed, relayFlag;
    } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        setFlags(c.active, c.allowed, c.relayFlag);
        EXPECT_EQ(relayOn(), c.relayFlag);
        for (int i = 0; i < 7; i++) {
            fake::advanceMillis(71);
            pulse(gpioCoinPin);
        }
        fake::clearSerial();
        loop();
        EXPECT_EQ(lastSerialLine(), "Dropped pulses (Tally Box not active/allowed): 7");
        EXPECT_EQ(pulseQueue, 0);
    }
    EXPECT_TRUE(mainUnit.requestsTo(kPulse).empty());
}

TEST_F(RunLoop, AFailedPulseRequestIsNotRetried) {
    setFlags(true, true);
    mainUnit.respond = [](const bench::MainUnitRequest& r) -> std::optional<Answer> {
        if (r.path != kPulse) return std::nullopt;
        return MainUnit::json(500, "{\"ok\":false}");
    };
    for (int i = 0; i < 3; i++) {
        fake::advanceMillis(71);
        pulse(gpioCoinPin);
    }
    ASSERT_EQ(unit::runFor(10000), unit::Run::Elapsed);
    EXPECT_EQ(mainUnit.requestsTo(kPulse).size(), 1u);
    EXPECT_EQ(pulseQueue, 0);
}

TEST_F(RunLoop, RejectedApiKeyIsClearedAndTheUnitRegistersAtOnce) {
    setFlags(true, true);
    ASSERT_TRUE(relayOn());
    mainUnit.forgetUnits();
    mainUnit.apiKeyToIssue = "second-api-key-0002";
    // Hold the re-registration back to see the state in between.
    mainUnit.respond = [](const bench::MainUnitRequest& r) -> std::optional<Answer> {
        if (r.path != kRegister) return std::nullopt;
        EXPECT_EQ(flashSlot(layout::kApiKey), "") << "cleared before the new registration";
        EXPECT_FALSE(r.has("api_key"));
        return std::nullopt;
    };
    fake::clearSerial();
    runUntilRequest(kStatus);

    auto status = mainUnit.requestsTo(kStatus).back();
    auto reg = mainUnit.requestsTo(kRegister).back();
    EXPECT_EQ(reg.atMs, status.atMs) << "registration follows at once";
    EXPECT_TRUE(linesInOrder({"POST " + kStatus + " code=403", "Saved API key rejected. Re-registering board.",
                              "POST " + kRegister + " code=200", "Detected/paired by Korva."}));
    EXPECT_EQ(apiKey, "second-api-key-0002");
    EXPECT_EQ(flashSlot(layout::kApiKey), "second-api-key-0002");
    EXPECT_TRUE(relayOn()) << "boot lock until the next poll";
    mainUnit.flags = {false, false, false, false};
    runUntilRequest(kStatus);
    EXPECT_FALSE(relayOn());
}

TEST_F(RunLoop, RefusedPairingWithoutAPairingKeyOpensThePortal) {
    mainUnit.newDeviceDetection = false;
    mainUnit.forgetUnits();
    presetSlot(layout::kApiKey, "");
    restart();
    EXPECT_TRUE(setupPortalRunning);
    EXPECT_EQ(setupMessage, kRefusedReason.c_str());
    EXPECT_TRUE(linesInOrder({"POST " + kRegister + " code=403", "Setup portal started.", "Reason: " + kRefusedReason}));
    EXPECT_FALSE(serialHasLine(kRegisterFailed));
    EXPECT_EQ(fake::radioState().softAPs.size(), 1u);
    EXPECT_NE(fake::request(HTTP_GET, "/").body.find("Enter Admin Pairing Key here"), std::string::npos);

    size_t requests = mainUnit.requests().size();
    ASSERT_EQ(unit::runFor(20000), unit::Run::Elapsed);
    EXPECT_EQ(mainUnit.requests().size(), requests) << "nothing polls while the portal runs";
    EXPECT_TRUE(relayOn());
}

TEST_F(RunLoop, RefusedPairingLaterOpensThePortalFromThePoll) {
    mainUnit.newDeviceDetection = false;
    mainUnit.forgetUnits();
    runUntilRequest(kStatus);  // 403, then the registration is refused too
    EXPECT_TRUE(setupPortalRunning);
    EXPECT_EQ(setupMessage, kRefusedReason.c_str());
    EXPECT_TRUE(runtimeAPIStarted);
    EXPECT_EQ(apply("").code, 403) << "the endpoint stays, but the unit holds no API key now";
}

TEST_F(RunLoop, RefusedPairingWithAPairingKeyKeepsTrying) {
    mainUnit.newDeviceDetection = false;
    mainUnit.forgetUnits();
    presetSlot(layout::kApiKey, "");
    presetSlot(layout::kPairing, "wrong-key");
    mainUnit.clearRequests();
    restart();
    EXPECT_FALSE(setupPortalRunning);
    EXPECT_TRUE(serialHasLine(kRegisterFailed));
    EXPECT_EQ(mainUnit.requestsTo(kRegister).back().field("pairing_token"), "wrong-key");

    ASSERT_EQ(unit::runFor(30000), unit::Run::Elapsed);
    auto tries = mainUnit.requestsTo(kRegister);
    ASSERT_GE(tries.size(), 5u);
    for (size_t i = 2; i < tries.size(); i++) {  // the first came from the boot
        EXPECT_GT(tries[i].atMs - tries[i - 1].atMs, 5000u);
        EXPECT_LE(tries[i].atMs - tries[i - 1].atMs, 6600u);
    }
    EXPECT_TRUE(mainUnit.requestsTo(kStatus).empty()) << "no status poll while unpaired";

    mainUnit.pairingKey = "wrong-key";  // the admin enters it on the main unit
    runUntilRequest(kRegister, 7000);
    EXPECT_EQ(apiKey, mainUnit.apiKeyToIssue.c_str());
    runUntilRequest(kStatus);
}

TEST_F(RunLoop, AnswersThatDoNotPair) {
    struct Case {
        const char* what;
        Answer answer;
    } cases[] = {
        {"API key of 11 characters", MainUnit::json(200, "{\"device_key\":\"dk\",\"api_key\":\"12345678901\"}")},
        {"no device key", MainUnit::json(200, "{\"device_key\":\"\",\"api_key\":\"123456789012\"}")},
        {"status 500", MainUnit::json(500, "{\"device_key\":\"dk\",\"api_key\":\"123456789012\"}")},
        {"status 302", MainUnit::json(302, "{\"device_key\":\"dk\",\"api_key\":\"123456789012\"}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answer given = c.answer;
        mainUnit.respond = [given](const bench::MainUnitRequest&) { return given; };
        presetSlot(layout::kApiKey, "");
        restart();
        EXPECT_TRUE(serialHasLine(kRegisterFailed));
        EXPECT_FALSE(setupPortalRunning);
        EXPECT_EQ(apiKey, "");
        EXPECT_EQ(flashSlot(layout::kApiKey), "");
        EXPECT_TRUE(relayOn());
    }
    // The same answer with a 12-character key pairs.
    mainUnit.respond = [](const bench::MainUnitRequest&) {
        return MainUnit::json(201, "{\"device_key\":\"dk\",\"api_key\":\"123456789012\"}");
    };
    restart();
    EXPECT_EQ(apiKey, "123456789012");
    EXPECT_FALSE(relayOn());
}

TEST_F(RunLoop, FailedPollLocksTheRelayAndKeepsTheFlags) {
    setFlags(true, false);
    ASSERT_FALSE(relayOn());
    struct Case {
        const char* what;
        std::optional<Answer> answer;
        const char* server;
        int code;
    } cases[] = {
        {"status 500", MainUnit::json(500, "{\"active\":false}"), "http://10.0.0.1:8080", 500},
        {"status 404", MainUnit::json(404, ""), "http://10.0.0.1:8080", 404},
        {"nobody listening", std::nullopt, "http://10.0.0.1:9999", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setFlags(true, false);
        auto given = c.answer;
        mainUnit.respond = [given](const bench::MainUnitRequest&) { return given; };
        korvaServer = c.server;
        fake::clearSerial();
        ASSERT_EQ(unit::runFor(1600, [] { return !fake::serialLines().empty(); }), unit::Run::Done);
        EXPECT_TRUE(serialHasLine("Status poll failed; keeping Tally Box relay in boot/not-ready lock. code=" +
                                  std::to_string(c.code)));
        EXPECT_TRUE(relayOn());
        EXPECT_TRUE(tallyboxActive) << "the flags stay as the last good poll left them";
        mainUnit.respond = nullptr;
        korvaServer = layout::kDefaultServer.c_str();
    }
}

TEST_F(RunLoop, OfflineForThreeMinutesKeepsReconnectingWithANoticeAMinute) {
    setFlags(false, false);
    ASSERT_FALSE(relayOn());
    size_t polls = mainUnit.requestsTo(kStatus).size();
    const uint32_t lostAt = fake::now();
    fake::setInRange(kSsid, false);
    fake::unplugLan();
    fake::clearSerial();

    ASSERT_EQ(unit::runFor(180000), unit::Run::Elapsed);

    EXPECT_EQ(mainUnit.requestsTo(kStatus).size(), polls);
    EXPECT_TRUE(relayOn());
    // One check every 5 s; each check also waits out its reconnect attempt.
    const uint32_t cycle = 5000 + (kLanBuild ? 9000 + 500 : 0) + 4000 + 500;
    std::vector<uint32_t> at;
    for (size_t i = 0; i < fake::serialLines().size(); i++)
        if (fake::serialLines()[i] == kOfflineNotice) at.push_back(fake::serialLineTimes()[i]);
    ASSERT_GE(at.size(), 2u);
    EXPECT_LE(at.size(), 3u);
    EXPECT_LE(at[0] - lostAt, 5000 + 60000 + cycle);
    for (size_t i = 1; i < at.size(); i++) {
        EXPECT_GT(at[i] - at[i - 1], 60000u);
        EXPECT_LT(at[i] - at[i - 1], 60000 + cycle);
    }
    EXPECT_GE(linesStartingWith(kLanBuild ? "Starting W5500" : "Connecting to main vendo WiFi").size(), 8u);
    EXPECT_EQ(flashSlot(layout::kSsid), kSsid) << "a lost network never drops the settings";
    EXPECT_FALSE(setupPortalRunning);

    // The network comes back: the unit reconnects and polls again.
    fake::setInRange(kSsid, true);
    if (kLanBuild) fake::plugLan();
    runUntilRequest(kStatus, 30000);
    EXPECT_EQ(wifiLostSince, 0u);
    EXPECT_FALSE(relayOn()) << "the good poll took the lock off";
}

TEST_F(RunLoop, PulsesTakenWhileTheLinkIsDownAreLost) {
    setFlags(true, true);
    fake::setInRange(kSsid, false);
    fake::unplugLan();
    for (int i = 0; i < 4; i++) {
        fake::advanceMillis(71);
        pulse(gpioCoinPin);
    }
    loop();
    EXPECT_EQ(pulseQueue, 0);
    EXPECT_TRUE(mainUnit.requestsTo(kPulse).empty());
    EXPECT_TRUE(serialHasLine("Sending pulses: 4"));
}

// ---------------------------------------------------------------------------
// Units that boot without a network, or blank
// ---------------------------------------------------------------------------

class OfflineBoot : public UnitTest {
protected:
    MainUnit mainUnit;
    void prepare() override { provision("Vendo-Main", "vendo-pass-123"); }
};

TEST_F(OfflineBoot, PairsOnceTheNetworkAppears) {
    EXPECT_TRUE(serialHasLine(kNotReachable));
    EXPECT_FALSE(runtimeAPIStarted);
    EXPECT_TRUE(mainUnit.requests().empty());
    EXPECT_TRUE(relayOn());

    fake::addWifiNetwork("Vendo-Main", "vendo-pass-123");
    if (kLanBuild) fake::plugLan();
    auto ran = unit::runFor(40000, [] { return apiKey.length() >= 12; });
    ASSERT_EQ(ran, unit::Run::Done);
    EXPECT_TRUE(runtimeAPIStarted) << "the pin endpoint comes with the link";
    EXPECT_EQ(apply("").code, 200);
    EXPECT_EQ(mainUnit.requestsTo(kRegister).size(), 1u);
    EXPECT_EQ(wifiLostSince, 0u);
}

class BlankUnit : public UnitTest {};

TEST_F(BlankUnit, OpensThePortalOrTriesEthernet) {
    if (!kLanBuild) {
        EXPECT_TRUE(setupPortalRunning);
        EXPECT_EQ(setupMessage, "No main vendo WiFi selected yet.");
        EXPECT_EQ(lastSerialLine(), "Reason: No main vendo WiFi selected yet.");
        EXPECT_TRUE(fake::radioState().joins.empty());
        EXPECT_EQ(fake::ethernetState().spiBegins, 0);
        return;
    }
    EXPECT_FALSE(setupPortalRunning);
    EXPECT_FALSE(fake::ethernetState().attempts.empty());
    EXPECT_TRUE(linesInOrder({"Starting W5500 Ethernet (DHCP)...", "W5500 DHCP failed.",
                              "LAN unavailable; falling back to WiFi if configured.", kNotReachable}));
    EXPECT_TRUE(fake::radioState().joins.empty()) << "no SSID, no join";
    EXPECT_TRUE(relayOn());

    // A cable and a main unit later, it pairs by itself.
    MainUnit mainUnit;
    fake::plugLan();
    ASSERT_EQ(unit::runFor(40000, [] { return apiKey.length() >= 12; }), unit::Run::Done);
    EXPECT_TRUE(lanConnected);
    EXPECT_EQ(mainUnit.requests().back().link, backend::Link::Ethernet);
}

// From a blank unit through the portal to a unit in service; a LAN build is
// sent to the portal by the setup button.
TEST_F(BlankUnit, PortalSaveLeadsToAUnitInService) {
    MainUnit mainUnit;
    fake::addWifiNetwork("Vendo-Main", "vendo-pass-123");
    fake::holdPin(unit::compiledPins().setup, LOW);
    restart();
    ASSERT_TRUE(setupPortalRunning);
    String keyBefore = deviceKey;
    presetSlot(layout::kApiKey, kApiKey);  // a key from an earlier pairing

    fake::queueRequest({HTTP_POST, "/save", "application/x-www-form-urlencoded",
                        fake::encodeForm({{"ssid", "Vendo-Main"}, {"manual_ssid", ""}, {"pass", "vendo-pass-123"}}),
                        {}});
    ASSERT_EQ(unit::runFor(5000), unit::Run::Restarted);
    auto answers = fake::takeResponses();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, 200);
    EXPECT_EQ(fake::now() - answers[0].atMs, 1200u);
    EXPECT_EQ(flashSlot(layout::kApiKey), "");

    fake::releasePin(unit::compiledPins().setup);
    restart();
    EXPECT_FALSE(setupPortalRunning);
    EXPECT_EQ(deviceKey, keyBefore);
    EXPECT_EQ(apiKey, mainUnit.apiKeyToIssue.c_str());
    EXPECT_FALSE(mainUnit.requestsTo(kRegister).back().has("api_key"));
    EXPECT_FALSE(relayOn());
}

#if KORVA_LAN_MODE

TEST_F(RunLoop, EthernetCarriesTheRequestsAndWiFiStandsIn) {
    mainUnit.clearRequests();
    runUntilRequest(kStatus);
    EXPECT_EQ(mainUnit.requests().back().link, backend::Link::Ethernet);
    EXPECT_TRUE(fake::radioState().joins.empty()) << "no WiFi while Ethernet is up";

    fake::unplugLan();
    fake::clearSerial();
    ASSERT_EQ(unit::runFor(30000, [&] { return mainUnit.requests().back().link == backend::Link::Station; }),
              unit::Run::Done);
    EXPECT_TRUE(linesInOrder({"Starting W5500 Ethernet (DHCP)...", "LAN unavailable; falling back to WiFi if configured.",
                              "Connecting to main vendo WiFi: Vendo-Main"}));
    EXPECT_FALSE(lanConnected);
}

#endif

} // namespace
