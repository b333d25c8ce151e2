// Pin set-up at boot, the two pulse handlers with their debounce, the
// masked hand-off to the loop, and the relay and LED levels.
#include "bench.h"

namespace {

class PulseInputs : public UnitTest {
protected:
    int coin() const { return gpioCoinPin; }
    int bill() const { return gpioBillPin; }
};

const int kInputMode = kPulseActiveLow ? INPUT_PULLUP : INPUT;
const int kEdge = kPulseActiveLow ? FALLING : RISING;

TEST_F(PulseInputs, BootSetsUpPinsAndShowsNotReady) {
    Pins p = compiledPins();
    EXPECT_EQ(fake::pinModeOf(p.relay), OUTPUT);
    EXPECT_EQ(fake::pinModeOf(p.insertLed), OUTPUT);
    EXPECT_EQ(fake::pinModeOf(p.powerLed), OUTPUT);
    EXPECT_EQ(fake::pinModeOf(p.setup), INPUT_PULLUP);
    EXPECT_EQ(fake::pinModeOf(p.coin), kInputMode);
    EXPECT_EQ(fake::pinModeOf(p.bill), kInputMode);
    EXPECT_EQ(fake::interruptMode(p.coin), kEdge);
    EXPECT_EQ(fake::interruptMode(p.bill), kEdge);

    // Boot lock: relay on, insert-coin LED with it; power LED lit.
    EXPECT_EQ(fake::pinLevel(p.relay), levelFor(true, kRelayActiveLow));
    EXPECT_EQ(fake::pinLevel(p.insertLed), levelFor(true, kLedActiveLow));
    EXPECT_EQ(fake::pinLevel(p.powerLed), levelFor(true, kLedActiveLow));
    EXPECT_EQ(pulseQueue, 0);
}

TEST_F(PulseInputs, RelayDrivesTheInsertCoinLedWithIt) {
    for (bool on : {false, true, false}) {
        setRelay(on);
        EXPECT_EQ(fake::pinLevel(gpioRelayPin), levelFor(on, kRelayActiveLow)) << on;
        EXPECT_EQ(fake::pinLevel(gpioInsertLedPin), levelFor(on, kLedActiveLow)) << on;
    }
    setRelayBootLock();
    EXPECT_EQ(fake::pinLevel(gpioRelayPin), levelFor(true, kRelayActiveLow));
    setRelayReadyIdle();
    EXPECT_EQ(fake::pinLevel(gpioRelayPin), levelFor(false, kRelayActiveLow));

    // No pin, no write (the bench counts writes to pins the board lacks).
    gpioInsertLedPin = -1;
    setRelay(true);
    setLED(-1, true);
}

TEST_F(PulseInputs, DebounceIsStrictlyGreaterThanTheInterval) {
    const uint32_t d = static_cast<uint32_t>(unit::debounceMs());
    ASSERT_EQ(d, 70u);
    struct Case {
        const char* what;
        std::vector<uint32_t> gaps;  // before each pulse after the first
        int counted;
    } cases[] = {
        {"70 ms apart", {70}, 1},
        {"71 ms apart", {71}, 2},
        {"a burst counts once per interval", {40, 40, 40, 40}, 3},  // 0, 80, 160 count
        {"slow pulses all count", {100, 100, 100}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        fake::setMillis(10000);
        pulse(coin());
        for (uint32_t gap : c.gaps) {
            fake::advanceMillis(gap);
            pulse(coin());
        }
        EXPECT_EQ(pulseQueue, c.counted);
        EXPECT_EQ(takePulses(), c.counted);
        EXPECT_EQ(pulseQueue, 0);
    }
}

TEST_F(PulseInputs, CoinAndBillAtTheSameMomentBothCount) {
    fake::setMillis(5000);
    pulse(coin());
    pulse(bill());
    EXPECT_EQ(pulseQueue, 2);
    // Each input has its own debounce.
    fake::advanceMillis(30);
    pulse(coin());
    pulse(bill());
    EXPECT_EQ(pulseQueue, 2);
    EXPECT_EQ(lastPulseMs, 5000u);
    EXPECT_EQ(lastBillMs, 5000u);
}

TEST_F(PulseInputs, OnlyTheConfiguredEdgeCounts) {
    fake::setMillis(5000);
    int active = kPulseActiveLow ? LOW : HIGH;
    int idle = active == HIGH ? LOW : HIGH;
    fake::drivePin(coin(), idle);  // the edge towards idle is the other kind
    EXPECT_EQ(pulseQueue, 0);
    fake::advanceMillis(100);
    fake::drivePin(coin(), active);
    EXPECT_EQ(pulseQueue, 1);
    fake::advanceMillis(100);
    fake::drivePin(coin(), idle);
    EXPECT_EQ(pulseQueue, 1);
}

TEST_F(PulseInputs, ClockWrapIsHarmless) {
    fake::setMillis(0xFFFFFFF0u);
    pulse(coin());
    ASSERT_EQ(pulseQueue, 1);
    fake::setMillis(0x30);  // 64 ms later, across the wrap
    pulse(coin());
    EXPECT_EQ(pulseQueue, 1);
    fake::setMillis(0x38);  // 72 ms later
    pulse(coin());
    EXPECT_EQ(pulseQueue, 2);
}

// The loop's side, on a unit in service (the setup portal would keep the
// loop from the queue).
class PulseLoop : public OnlineUnitTest {
protected:
    int coin() const { return gpioCoinPin; }
    int bill() const { return gpioBillPin; }
};

TEST_F(PulseLoop, LoopTakesTheQueueWithInterruptsMasked) {
    fake::setMillis(5000);
    pulse(coin());
    pulse(bill());
    fake::advanceMillis(100);

    // An edge that arrives while the loop holds the queue must wait for the
    // unmask and then be counted, not be wiped by the clear.
    int masks = 0;
    fake::onInterruptsMasked([&] {
        masks++;
        pulse(coin());
    });
    loop();
    fake::onInterruptsMasked(nullptr);

    EXPECT_EQ(masks, 1);
    EXPECT_TRUE(fake::interruptsEnabled());
    EXPECT_EQ(pulseQueue, 1);
    EXPECT_EQ(lastSerialLine(), "Dropped pulses (Tally Box not active/allowed): 2");

    fake::clearSerial();
    loop();
    EXPECT_EQ(pulseQueue, 0);
    EXPECT_EQ(lastSerialLine(), "Dropped pulses (Tally Box not active/allowed): 1");
    fake::clearSerial();
    loop();
    EXPECT_TRUE(fake::serialLines().empty()) << "nothing to take, nothing to say";
}

TEST_F(PulseLoop, LoopServesTheWebServer) {
    if (kLanBuild && lanConnected) {
        // A LAN unit's main unit comes over the W5500.
        auto client = fake::lanConnect("POST /api/gpio/apply HTTP/1.1\r\nContent-Length: " +
                                       std::to_string(keysBody("").size()) + "\r\n\r\n" + keysBody(""));
        ASSERT_TRUE(client);
        loop();
        EXPECT_EQ(client->fromUnit.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << client->fromUnit;
        return;
    }
    web::HttpRequest r;
    r.method = HTTP_POST;
    r.uri = "/api/gpio/apply";
    r.body = keysBody("");
    fake::queueRequest(r);
    EXPECT_TRUE(fake::takeResponses().empty());
    loop();
    auto answers = fake::takeResponses();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, 200);
}

} // namespace
