// The unit's life on simulated time, against the simulated main unit: boot,
// pairing, the status poll and the relay, pulses, a rejected key, a refused
// pairing, a lost network, a unit that boots offline, and a portal save
// followed by service.
#include "tally_version.h"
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
    EXPECT_TRUE(linesInOrder({"", "Korva Tally Box Firmware v" TALLY_VERSION " ESP32/ESP8266 Remote GPIO + Optional LAN",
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
    EXPECT_EQ(sent[0].fieldNames(), (std::vector<std::string>{"device_key", "api_key", "pulses", "batch"}));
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
        // The first one past the debounce after the last of the 250.
        for (int i = 0; i < 30; i++) fake::after(80 + 71 * i, [] { pulse(gpioCoinPin); });
        Answer a = MainUnit::json(200, "{\"ok\":true}");
        a.delayMs = 2500;
        return a;
    };
    // And one edge lands inside the masked window of the next take.
    int masks = 0;
    fake::onInterruptsMasked([&] {
        if (++masks == 2) {
            fake::advanceMillis(71);
            pulse(gpioBillPin);
        }
    });
    ASSERT_EQ(unit::runFor(10000, [] { return pulseQueue == 0 && pulsesOwed == 0; }), unit::Run::Done);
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

// Answers to a pulse request: only a 2xx takes the batch off the queue; a
// request that went out whole and got no answer counts as sent (the main
// unit may have counted it), with a line that says so.
TEST_F(RunLoop, PulseAnswersDecideWhetherTheBatchIsResent) {
    const std::string unanswered = "Pulse request sent but no answer came; counted as sent, not resent: 3";
    struct Case {
        const char* what;
        Answer first;
        size_t requests;  // pulse requests in all
        bool lineShown;
    } cases[] = {
        {"500: resent", MainUnit::json(500, "{\"ok\":false}"), 2, false},
        {"404: resent", MainUnit::json(404, ""), 2, false},
        {"not HTTP: counted as sent", [] { Answer a; a.raw = "hello\r\n\r\n"; return a; }(), 1, true},
        {"closed without an answer: counted as sent", [] { Answer a; a.raw = "x"; a.cutAfter = 0; return a; }(), 1, true},
        {"no answer at all: counted as sent", [] { Answer a = MainUnit::json(200, "{}"); a.delayMs = 30000; a.close = false; return a; }(),
         1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setFlags(true, true);
        mainUnit.clearRequests();
        bool answered = false;
        Answer first = c.first;
        mainUnit.respond = [&answered, first](const bench::MainUnitRequest& r) -> std::optional<Answer> {
            if (r.path != kPulse || answered) return std::nullopt;
            answered = true;
            return first;
        };
        for (int i = 0; i < 3; i++) {
            fake::advanceMillis(71);
            pulse(gpioCoinPin);
        }
        fake::clearSerial();
        ASSERT_EQ(unit::runFor(12000), unit::Run::Elapsed);
        auto sent = mainUnit.requestsTo(kPulse);
        ASSERT_EQ(sent.size(), c.requests);
        for (const auto& r : sent) EXPECT_EQ(r.field("pulses"), "3");
        if (c.requests == 2) {
            EXPECT_GT(sent[1].atMs - sent[0].atMs, 1500u) << "the resend waits";
        }
        EXPECT_EQ(serialCount(unanswered), c.lineShown ? 1 : 0);
        EXPECT_EQ(serialCount("Sending pulses: 3"), static_cast<int>(c.requests));
        EXPECT_EQ(pulseQueue, 0);
        mainUnit.respond = nullptr;
    }
}

// An outage with coins coming in: of the main unit (connections refused), of
// the network, and a main unit that forgot the unit (403 until it pairs
// again). Every coin reaches the main unit once afterwards, in requests of
// at most 100, and no "Sending pulses" line is printed while there is no link
// or no pairing to send with.
TEST_F(RunLoop, CoinsTakenDuringAnOutageArriveOnceAfterwards) {
    enum class Outage { MainUnitDown, NetworkDown, Forgotten };
    struct Case {
        const char* what;
        Outage outage;
    } cases[] = {
        {"main unit down", Outage::MainUnitDown},
        {"network down", Outage::NetworkDown},
        {"main unit forgot the unit", Outage::Forgotten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setFlags(true, true);
        mainUnit.clearRequests();
        int before = 0;
        for (int n : mainUnit.pulsesReceived()) before += n;

        switch (c.outage) {
        case Outage::MainUnitDown: mainUnit.stop(); break;
        case Outage::NetworkDown:
            fake::setInRange(kSsid, false);
            fake::unplugLan();
            break;
        case Outage::Forgotten: mainUnit.forgetUnits(); break;
        }
        // 110 coins in 8 s (the debounce lets through one per 70 ms), then the
        // outage ends.
        const int coins = 110;
        for (int i = 0; i < coins; i++) fake::after(10 + 72 * i, [] { pulse(gpioCoinPin); });
        fake::after(8000, [&] {
            switch (c.outage) {
            case Outage::MainUnitDown: mainUnit.start(); break;
            case Outage::NetworkDown:
                fake::setInRange(kSsid, true);
                if (kLanBuild) fake::plugLan();
                break;
            case Outage::Forgotten: break;  // the unit pairs again by itself
            }
        });
        fake::clearSerial();
        ASSERT_EQ(unit::runFor(60000, [&] {
                      int got = 0;
                      for (int n : mainUnit.pulsesReceived()) got += n;
                      return got - before >= coins && pulseQueue == 0;
                  }),
                  unit::Run::Done);
        ASSERT_EQ(unit::runFor(5000), unit::Run::Elapsed);  // nothing more comes
        int got = 0;
        for (int n : mainUnit.pulsesReceived()) got += n;
        EXPECT_EQ(got - before, coins);
        // A "Sending pulses" line only where a request is tried: each is
        // followed by the request's own line (its result, or the failed
        // connection of the raw socket).
        const auto& lines = fake::serialLines();
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].rfind("Sending pulses: ", 0) != 0) continue;
            ASSERT_LT(i + 1, lines.size());
            const std::string& next = lines[i + 1];
            EXPECT_TRUE(next.rfind("POST " + kPulse + " code=", 0) == 0 || next.rfind("HTTP raw connect failed: ", 0) == 0)
                << next;
        }
        for (const auto& r : mainUnit.requestsTo(kPulse)) EXPECT_LE(std::stoi(r.field("pulses")), 100);
    }
}

TEST_F(RunLoop, RejectedApiKeyIsClearedAndTheUnitRegistersAtOnce) {
    setFlags(true, true);
    ASSERT_TRUE(relayOn());
    mainUnit.forgetUnits();
    mainUnit.apiKeyToIssue = "second-api-key-0002";
    // Hold the re-registration back to see the state in between.
    mainUnit.respond = [](const bench::MainUnitRequest& r) -> std::optional<Answer> {
        if (r.path != kRegister) return std::nullopt;
        EXPECT_EQ(apiKey, "") << "dropped before the new registration";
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

    // The wait doubles from 1.5 s after each refusal (the boot's included),
    // up to a minute; a try comes with the first poll after the wait.
    ASSERT_EQ(unit::runFor(260000), unit::Run::Elapsed);
    auto tries = mainUnit.requestsTo(kRegister);
    const uint32_t waits[] = {1500, 3000, 6000, 12000, 24000, 48000, 60000, 60000};
    ASSERT_GE(tries.size(), 1 + std::size(waits));
    for (size_t i = 0; i < std::size(waits); i++) {
        SCOPED_TRACE(i);
        uint32_t gap = tries[i + 1].atMs - tries[i].atMs;
        EXPECT_GT(gap, waits[i]);
        EXPECT_LE(gap, waits[i] + 1600);
    }
    EXPECT_TRUE(mainUnit.requestsTo(kStatus).empty()) << "no status poll while unpaired";
    EXPECT_EQ(fake::flashErases(), 0) << "a refused registration has nothing to store";

    mainUnit.pairingKey = "wrong-key";  // the admin enters it on the main unit
    runUntilRequest(kRegister, 62000);
    EXPECT_EQ(apiKey, mainUnit.apiKeyToIssue.c_str());
    runUntilRequest(kStatus);
    EXPECT_EQ(registerRetryMs, 0u) << "a poll that goes through ends the back-off";
}

// A main unit that refuses every status call but accepts every registration,
// with the same key or a new one each time: the unit pairs again and again,
// backing off to a minute, and a whole day of it keeps the flash writes
// below 2,000 (the ESP8266's sector endures some 10,000 erases). Once the main unit takes the key again, polls go on as before.
TEST_F(RunLoop, ADayOfRefusedPollsWritesTheFlashLittle) {
    for (bool newKeys : {false, true}) {
        SCOPED_TRACE(newKeys ? "a new key each time" : "the same key each time");
        int issued = 0;
        mainUnit.respond = [&](const bench::MainUnitRequest& r) -> std::optional<Answer> {
            if (r.path == kStatus) return MainUnit::json(403, "{\"ok\":false}");
            if (r.path == kRegister && newKeys) mainUnit.apiKeyToIssue = "rotating-api-key-" + std::to_string(++issued);
            return std::nullopt;
        };
        restart();
        mainUnit.clearRequests();
        int erases = fake::flashErases();
        // Each new key is a flash write: a whole day of those. The same key
        // is none: two hours show it.
        const uint32_t hours = newKeys ? 24 : 2;
        ASSERT_EQ(unit::runFor(hours * 3600 * 1000), unit::Run::Elapsed);
        int written = fake::flashErases() - erases;
        EXPECT_LT(written, 2000);
        if (!newKeys) {
            EXPECT_EQ(written, 0) << "the keys it gets are the ones it holds";
        }
        // It kept trying, about once a minute.
        EXPECT_GT(mainUnit.requestsTo(kRegister).size(), hours * 50);
        EXPECT_LT(mainUnit.requestsTo(kRegister).size(), hours * 62);

        mainUnit.respond = nullptr;
        runUntilRequest(kRegister, 62000);
        runUntilRequest(kStatus);
        runUntilRequest(kStatus);
        EXPECT_EQ(mainUnit.requestsTo(kStatus).back().field("api_key"), mainUnit.apiKeyToIssue);
        EXPECT_EQ(registerRetryMs, 0u);
    }
}

TEST_F(RunLoop, AnswersThatDoNotPair) {
    struct Case {
        const char* what;
        Answer answer;
        bool unstorable = false;
    } cases[] = {
        {"API key of 11 characters", MainUnit::json(200, "{\"device_key\":\"dk\",\"api_key\":\"12345678901\"}")},
        {"no device key", MainUnit::json(200, "{\"device_key\":\"\",\"api_key\":\"123456789012\"}")},
        {"status 500", MainUnit::json(500, "{\"device_key\":\"dk\",\"api_key\":\"123456789012\"}")},
        {"status 302", MainUnit::json(302, "{\"device_key\":\"dk\",\"api_key\":\"123456789012\"}")},
        // Keys the settings slot cannot keep whole: refused with a line of their own.
        {"API key of 96 bytes", MainUnit::json(200, "{\"device_key\":\"dk\",\"api_key\":\"" + std::string(96, 'k') + "\"}"), true},
        {"device key of 96 bytes", MainUnit::json(200, "{\"device_key\":\"" + std::string(96, 'd') + "\",\"api_key\":\"123456789012\"}"), true},
        {"NUL in the API key", MainUnit::json(200, "{\"device_key\":\"dk\",\"api_key\":\"123456" + std::string(1, '\0') + "789012\"}"), true},
        {"control character in the device key", MainUnit::json(200, "{\"device_key\":\"d\x01k\",\"api_key\":\"123456789012\"}"), true},
        {"DEL in the API key", MainUnit::json(200, "{\"device_key\":\"dk\",\"api_key\":\"123456\x7f" "789012\"}"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answer given = c.answer;
        mainUnit.respond = [given](const bench::MainUnitRequest&) { return given; };
        presetSlot(layout::kApiKey, "");
        restart();
        EXPECT_TRUE(serialHasLine(kRegisterFailed));
        EXPECT_EQ(serialHasLine("Register answer refused: a key longer than 95 bytes or with a control character "
                                "cannot be stored."),
                  c.unstorable);
        EXPECT_FALSE(setupPortalRunning);
        EXPECT_EQ(apiKey, "");
        EXPECT_EQ(flashSlot(layout::kApiKey), "");
        EXPECT_TRUE(relayOn());
    }
    // The same answer with a 12-character key pairs, and so do keys of 95
    // bytes, which a restart gives back whole.
    mainUnit.respond = [](const bench::MainUnitRequest&) {
        return MainUnit::json(201, "{\"device_key\":\"dk\",\"api_key\":\"123456789012\"}");
    };
    restart();
    EXPECT_EQ(apiKey, "123456789012");
    EXPECT_FALSE(relayOn());
    const std::string longest(95, 'k');
    mainUnit.respond = [&](const bench::MainUnitRequest&) {
        return MainUnit::json(200, "{\"device_key\":\"" + longest + "\",\"api_key\":\"" + longest + "\"}");
    };
    restart();
    EXPECT_EQ(apiKey.bytes(), longest);
    mainUnit.stop();  // a power cycle with the main unit away: the unit works from flash
    restart();
    EXPECT_EQ(apiKey.bytes(), longest);
    EXPECT_EQ(deviceKey.bytes(), longest);
    mainUnit.start();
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
    EXPECT_GE(linesStartingWith(kLanBuild ? "Starting W5500" : "Connecting to main vendo WiFi").size(),
              kLanBuild ? 8u : 5u);
    // The join is started again only after 30 s without a link.
    const auto& joins = fake::radioState().joins;
    for (size_t i = 1; i < joins.size(); i++) EXPECT_GE(joins[i].atMs - joins[i - 1].atMs, 30000u);
    EXPECT_EQ(flashSlot(layout::kSsid), kSsid) << "a lost network never drops the settings";
    EXPECT_FALSE(setupPortalRunning);

    // The network comes back: the unit reconnects and polls again.
    fake::setInRange(kSsid, true);
    if (kLanBuild) fake::plugLan();
    runUntilRequest(kStatus, 30000);
    ASSERT_EQ(unit::runFor(5100), unit::Run::Elapsed);  // the next network check ends the offline period
    EXPECT_EQ(wifiLostSince, 0u);
    EXPECT_FALSE(relayOn()) << "the good poll took the lock off";
}

// A main unit that drips its status answer a byte every half second (its
// head at once) holds the loop no longer than the answer's limit: 4 s for the
// body over WiFi, 5 s for the whole answer over Ethernet.
TEST_F(RunLoop, ADrippingMainUnitDoesNotHoldTheLoop) {
    const std::string body = "{\"active\":true,\"allowed\":true,\"pad\":\"" + std::string(60, 'x') + "\"}";
    mainUnit.respond = [&](const bench::MainUnitRequest& r) -> std::optional<Answer> {
        if (r.path != kStatus) return std::nullopt;
        Answer a = MainUnit::json(200, body);
        a.pieceFrom = MainUnit::response(200, body).size() - body.size();
        a.pieceBytes = 1;
        a.pieceGapMs = 500;
        return a;
    };
    size_t polls = mainUnit.requestsTo(kStatus).size();
    for (int pass = 0; pass < 3; pass++) {
        uint32_t before = fake::now();
        loop();
        EXPECT_LE(fake::now() - before, kLanBuild ? 5020u : 4020u) << "pass " << pass;
        fake::advanceMillis(1600);  // the next poll is due
    }
    EXPECT_GE(mainUnit.requestsTo(kStatus).size(), polls + 2) << "polls go on";
}

// A network that needs 10 s to associate and lease comes back after a loss:
// the radio rejoins by itself, and the unit restarts the join only after 30 s
// without a link instead of on every check.
TEST_F(RunLoop, ASlowNetworkComesBackAfterALoss) {
    fake::radio().networks[0].joinMs = 10000;
    if (kLanBuild) {  // on WiFi first
        fake::unplugLan();
        ASSERT_EQ(unit::runFor(60000, [&] { return mainUnit.requests().back().link == backend::Link::Station; }),
                  unit::Run::Done);
    }
    fake::setInRange(kSsid, false);
    ASSERT_EQ(unit::runFor(20000), unit::Run::Elapsed);
    size_t joinsBefore = fake::radioState().joins.size();
    uint32_t back = fake::now();
    fake::setInRange(kSsid, true);
    mainUnit.clearRequests();
    ASSERT_EQ(unit::runFor(45000, [&] { return !mainUnit.requestsTo(kStatus).empty(); }), unit::Run::Done);
    EXPECT_LE(fake::now() - back, 10000u + 1600u + 30000u);
    EXPECT_LE(fake::radioState().joins.size(), joinsBefore + 1) << "at most one new join in the 30 s";
    ASSERT_EQ(unit::runFor(5100), unit::Run::Elapsed);  // the next network check ends the offline period
    EXPECT_EQ(wifiLostSince, 0u);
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
    // The radio may have joined by itself before a network check saw it.
    ASSERT_EQ(unit::runFor(5100), unit::Run::Elapsed);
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
