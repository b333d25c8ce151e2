// The pulse record: what the unit owes the main unit, kept across a power
// cut. When it is written (pulses waiting more than 10 s, then at most once
// a minute while their count changes), that a power cut anywhere in a write
// leaves the record before it or the one after, never the settings' loss,
// that a day of coins during an outage stays far below 2,000 erases, and
// that leftovers of another program in its flash do not fool it.
#include "bench.h"

#include <random>

namespace {

using bench::MainUnit;

const std::string kPulse = "/tally-box/api/pulse";

// Flash operations of the pulse record (not of the settings image).
bool recordOp(const fake::FlashOp& op) {
#if defined(ESP32)
    return op.kind == fake::FlashOp::NvsWrite && op.blob == "korva_pulses";
#else
    return op.kind != fake::FlashOp::NvsWrite && op.address / 4096 != 0x3FB;
#endif
}

bool recordWrite(const fake::FlashOp& op) {
    return recordOp(op) && op.kind != fake::FlashOp::Erase;
}

class PulseRecordTest : public OnlineUnitTest {
protected:
    std::vector<uint32_t> writesAt;  // the unit's clock at each record write

    void SetUp() override {
        OnlineUnitTest::SetUp();
        ASSERT_GE(apiKey.length(), 12u);
        mainUnit.flags = {true, true, false, false};
        ASSERT_NO_FATAL_FAILURE(inService());
        countWrites();
    }

    // Active and allowed, its first batch of this boot delivered (the
    // batch numbers it may use are written down with that one).
    void inService() {
        ASSERT_EQ(unit::runFor(5000, [] { return tallyboxActive && tallyboxAllowed; }), unit::Run::Done);
        pulse(gpioCoinPin);
        ASSERT_EQ(unit::runFor(5000, [] { return pulsesOwed == 0 && pulseQueue == 0; }), unit::Run::Done);
    }

    void countWrites() {
        fake::onFlashOp([this](const fake::FlashOp& op) {
            if (recordWrite(op)) writesAt.push_back(fake::now());
            return fake::Cut::No;
        });
    }

    // Settings as the unit holds them, to see that they come through.
    std::vector<std::string> settings() const {
        return {flashSlot(layout::kDeviceKey), flashSlot(layout::kApiKey), flashSlot(layout::kSsid),
                flashSlot(layout::kPass), flashSlot(layout::kServer)};
    }

    void coins(int n) {
        for (int i = 0; i < n; i++) {
            fake::advanceMillis(80);
            pulse(gpioCoinPin);
        }
    }
};

TEST_F(PulseRecordTest, OwedPulsesAreWrittenAfter10sThenAtMostOnceAMinuteWhileTheyChange) {
    mainUnit.stop();
    const auto settingsBefore = fake::flash();
    writesAt.clear();
    const uint32_t start = fake::now();
    coins(3);
    ASSERT_EQ(unit::runFor(9000), unit::Run::Elapsed);
    EXPECT_TRUE(writesAt.empty()) << "not written while the pulses have waited less than 10 s";
    ASSERT_EQ(unit::runFor(2000), unit::Run::Elapsed);
    ASSERT_EQ(writesAt.size(), 1u);
    EXPECT_GT(writesAt[0] - start, 10000u);

    // A coin every 5 s for three minutes: the count keeps changing, a write
    // a minute at most.
    for (int i = 0; i < 36; i++) {
        pulse(gpioCoinPin);
        ASSERT_EQ(unit::runFor(5000), unit::Run::Elapsed);
    }
    ASSERT_GE(writesAt.size(), 3u);
    EXPECT_LE(writesAt.size(), 5u);
    for (size_t i = 1; i < writesAt.size(); i++) EXPECT_GT(writesAt[i] - writesAt[i - 1], 60000u);
    // No more coins: the last change goes down once its minute is up, then
    // nothing changes and nothing is written.
    size_t written = writesAt.size();
    ASSERT_EQ(unit::runFor(70000), unit::Run::Elapsed);
    EXPECT_LE(writesAt.size(), written + 1);
    EXPECT_EQ(pulseRecord.owed, 39u);
    written = writesAt.size();
    ASSERT_EQ(unit::runFor(180000), unit::Run::Elapsed);
    EXPECT_EQ(writesAt.size(), written);
    EXPECT_EQ(fake::flash(), settingsBefore) << "the pulse record never touches the settings image";

    // What was written is what a restart finds: every coin, sent first.
    mainUnit.start();
    restart();
    EXPECT_TRUE(serialHasLine("Pulses owed from before the restart: 39 (batch " + std::to_string(batchNumber) + ")"));
    const int before = mainUnit.pulsesCounted();
    ASSERT_EQ(unit::runFor(30000, [] { return pulsesOwed == 0; }), unit::Run::Done);
    EXPECT_EQ(mainUnit.pulsesCounted() - before, 39);
}

// A day without the main unit and a coin every 20 s: the owed count changes
// every minute, and the record is written as often as it may be.
TEST_F(PulseRecordTest, ADayOfCoinsDuringAnOutageStaysFarBelow2000Erases) {
    const int kMinutes = 24 * 60;
    mainUnit.stop();
    const auto settingsBefore = fake::flash();
    const int erasesBefore = fake::flashErases();
    writesAt.clear();
    int typed = 0;
    for (int minute = 0; minute < kMinutes; minute++) {
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(unit::runFor(20000), unit::Run::Elapsed);
            pulse(gpioCoinPin);
            typed++;
        }
    }
    const int erases = fake::flashErases() - erasesBefore;
    EXPECT_LT(erases, 2000);
    EXPECT_LE(writesAt.size(), kMinutes + 1u);
    EXPECT_GE(writesAt.size(), kMinutes - 24u) << "about one a minute";
    // The ESP8266 erases a sector per 128 records, the ESP32's NVS a page per
    // 42 records of 3 entries.
    EXPECT_LE(erases, kEsp32 ? 40 : 15);
    EXPECT_EQ(fake::flash(), settingsBefore);
    RecordProperty("erases", erases);
    RecordProperty("records", static_cast<int>(writesAt.size()));

    mainUnit.start();
    const int before = mainUnit.pulsesCounted();
    ASSERT_EQ(unit::runFor(600000, [] { return pulsesOwed == 0; }), unit::Run::Done);
    EXPECT_EQ(mainUnit.pulsesCounted() - before, typed);
}

// The record is rewritten (4 pulses more owed) with the power going before,
// half-way through and right after each of the write's flash operations:
// a restart finds the old count or the new one, and the settings whole.
TEST_F(PulseRecordTest, APowerCutInAnyFlashStepLeavesTheOldRecordOrTheNew) {
    struct Step {
        fake::Cut cut;
        bool erase;  // the cut falls on the erase of a full sector's successor (ESP8266)
    };
    std::vector<Step> steps;
    for (fake::Cut cut : {fake::Cut::Before, fake::Cut::Halfway, fake::Cut::After}) {
        steps.push_back({cut, false});
        if (!kEsp32) steps.push_back({cut, true});
    }
    mainUnit.stop();
    const auto before = settings();
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.erase ? "sector erase, " : "record write, ") +
                     (step.cut == fake::Cut::Before ? "before" : step.cut == fake::Cut::Halfway ? "half-way" : "after"));
        fake::onFlashOp(nullptr);
        restart();
        pulsesOwed = 5;
        batchPulses = 0;
        keepOwedPulses(true);
#if !defined(ESP32)
        // Fill the sector, so that the next record erases the other one.
        while (step.erase && pulseNextSlot < 4096 / 32) {
            pulsesOwed = pulsesOwed == 5 ? 6 : 5;
            keepOwedPulses(true);
        }
#endif
        const uint32_t old = pulsesOwed;
        pulsesOwed = old + 4;
        bool cut = false;
        fake::onFlashOp([&](const fake::FlashOp& op) {
            if (!recordOp(op) || cut) return fake::Cut::No;
            if ((op.kind == fake::FlashOp::Erase) != step.erase) return fake::Cut::No;
            cut = true;
            return step.cut;
        });
        EXPECT_THROW(keepOwedPulses(true), fake::PowerCut);
        ASSERT_TRUE(cut);
        fake::onFlashOp(nullptr);
        restart();
        EXPECT_EQ(pulsesOwed, step.cut == fake::Cut::After && !step.erase ? old + 4 : old);
        EXPECT_EQ(settings(), before);
        // And the store takes the next record.
        pulsesOwed = 11;
        keepOwedPulses(true);
        restart();
        EXPECT_EQ(pulsesOwed, 11u);
    }
}

// Another program's bytes where the record goes (the flash of a board that
// had other firmware, or an NVS blob written by something else): no record
// is found in them, and the first record still goes through.
TEST_F(PulseRecordTest, LeftoversInItsFlashAreNoRecord) {
    std::mt19937 rng(7);
#if defined(ESP32)
    auto& blob = fake::nvsBlob("korva_pulses");
    for (auto& b : blob) b = static_cast<uint8_t>(rng());
#else
    for (uint32_t s : {pulseSectors[0], pulseSectors[1]})
        for (auto& b : fake::flashSector(s)) b = static_cast<uint8_t>(rng());
#endif
    restart();
    EXPECT_EQ(pulsesOwed, 0u);
    ASSERT_NO_FATAL_FAILURE(inService());
    EXPECT_FALSE(serialHasLine("Pulse record not written: pulses owed are lost if the power fails."));
    mainUnit.stop();
    coins(4);
    ASSERT_EQ(unit::runFor(12000), unit::Run::Elapsed);
    EXPECT_FALSE(serialHasLine("Pulse record not written: pulses owed are lost if the power fails."));
    restart();
    EXPECT_EQ(pulsesOwed, 4u);
}

// The record names a batch until the batch is delivered, and is written
// again before the next one goes out: a power cut just after the delivery
// sends that batch once more at the restart, which a main unit that counts
// each batch once does not count again.
TEST_F(PulseRecordTest, TheRecordDoesNotOutliveItsBatch) {
    for (fake::Cut cut : {fake::Cut::Before, fake::Cut::After}) {
        SCOPED_TRACE(cut == fake::Cut::Before ? "before the rewrite" : "after it");
        fake::onFlashOp(nullptr);
        restart();
        ASSERT_NO_FATAL_FAILURE(inService());
        mainUnit.stop();
        coins(6);
        ASSERT_EQ(unit::runFor(12000), unit::Run::Elapsed);
        ASSERT_EQ(pulseRecord.owed, 6u);
        const int before = mainUnit.pulsesCounted();
        mainUnit.start();
        bool armed = true;
        fake::onFlashOp([&](const fake::FlashOp& op) {
            if (!recordWrite(op) || !armed) return fake::Cut::No;
            armed = false;
            return cut;
        });
        ASSERT_EQ(unit::runFor(10000), unit::Run::PowerCut);
        EXPECT_EQ(mainUnit.pulsesCounted() - before, 6) << "delivered just before the power went";
        fake::onFlashOp(nullptr);
        restart();
        ASSERT_EQ(unit::runFor(10000, [] { return pulsesOwed == 0; }), unit::Run::Done);
        ASSERT_EQ(unit::runFor(3000), unit::Run::Elapsed);
        EXPECT_EQ(mainUnit.pulsesCounted() - before, 6);
    }
}

} // namespace
