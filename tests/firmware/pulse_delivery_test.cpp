// Coins against main units that misbehave as real servers do: late, a 500
// after counting, a reset after counting, a dripping head or body, away for
// 20 s, and a power cut of the unit while coins wait. With a main unit that
// counts each batch once, every coin typed is counted once; with one that
// ignores the batch field, only a 5xx after counting counts a coin twice.
// However the main unit behaves, the unit looks for requests to its pin
// endpoint at least every 6 s.
#include "bench.h"

#include <map>

namespace {

using bench::Answer;
using bench::MainUnit;

const std::string kStatus = "/tally-box/api/status";
const std::string kPulse = "/tally-box/api/pulse";

enum class Misbehaviour { None, Late, ErrorAfterCounting, ResetAfterCounting, DripHead, DripBody, AwayFor20s, PowerCut };

struct Case {
    const char* what;
    Misbehaviour misbehaviour;
    bool duplicatesWithoutBatch;  // a main unit that ignores batch counts some coins twice
};

const Case kCases[] = {
    {"answers after 6 s", Misbehaviour::Late, false},
    {"500 after counting", Misbehaviour::ErrorAfterCounting, true},
    {"connection reset after counting", Misbehaviour::ResetAfterCounting, false},
    {"dripping head", Misbehaviour::DripHead, false},
    {"dripping body", Misbehaviour::DripBody, false},
    {"away for 20 s, then back", Misbehaviour::AwayFor20s, false},
    {"power cut of the unit with coins waiting", Misbehaviour::PowerCut, false},
};

constexpr int kCoins = 12;

class PulseDelivery : public OnlineUnitTest {
protected:
    void SetUp() override {
        OnlineUnitTest::SetUp();
        ASSERT_GE(apiKey.length(), 12u) << "the unit did not pair at boot";
        mainUnit.flags = {true, true, false, false};
        ASSERT_EQ(unit::runFor(5000, [] { return tallyboxActive && tallyboxAllowed; }), unit::Run::Done);
    }

    // The main unit's answers, spoilt as the case says; the counting and the
    // pairing stay its own.
    void misbehave(Misbehaviour m) {
        mainUnit.spoil = [m](const bench::MainUnitRequest& r, Answer a) {
            const bool pulse = r.path == kPulse;
            const size_t headSize = MainUnit::response(a.status, a.body).size() - a.body.size();
            switch (m) {
            case Misbehaviour::Late:
                if (pulse) a.delayMs = 6000;
                break;
            case Misbehaviour::ErrorAfterCounting:
                if (pulse) a = MainUnit::json(500, "{\"ok\":false,\"error\":\"internal error\"}");
                break;
            case Misbehaviour::ResetAfterCounting:
                if (pulse) {
                    a.raw = "x";
                    a.cutAfter = 0;
                }
                break;
            case Misbehaviour::DripHead:
            case Misbehaviour::DripBody:
                a.pieceFrom = m == Misbehaviour::DripHead ? 0 : headSize;
                a.pieceBytes = 1;
                a.pieceGapMs = 500;
                break;
            default: break;
            }
            return a;
        };
    }

    // kCoins coins over about 6 s, each well past the debounce.
    void typeCoins() {
        for (int i = 0; i < kCoins; i++) fake::after(100 + 500 * i, [] { pulse(gpioCoinPin); });
    }

    // The case's story: coins while the main unit misbehaves, then a main
    // unit that behaves until nothing is owed.
    void run(Misbehaviour m) {
        switch (m) {
        case Misbehaviour::AwayFor20s:
            mainUnit.stop();
            typeCoins();
            ASSERT_EQ(unit::runFor(20000), unit::Run::Elapsed);
            mainUnit.start();
            break;
        case Misbehaviour::PowerCut:
            mainUnit.stop();
            typeCoins();
            // The coins wait more than 10 s: they are written down. Then the
            // power goes, and comes back with the main unit.
            ASSERT_EQ(unit::runFor(20000), unit::Run::Elapsed);
            ASSERT_EQ(pulsesOwed, static_cast<uint32_t>(kCoins));
            mainUnit.start();
            restart();
            break;
        default:
            misbehave(m);
            typeCoins();
            ASSERT_EQ(unit::runFor(40000), unit::Run::Elapsed);
            mainUnit.spoil = nullptr;
            break;
        }
        // Back to a main unit that behaves: whatever is still owed goes out.
        ASSERT_EQ(unit::runFor(60000, [] { return pulsesOwed == 0 && pulseQueue == 0; }), unit::Run::Done);
        ASSERT_EQ(unit::runFor(5000), unit::Run::Elapsed);  // and nothing more comes
    }

    // The case from a fresh boot in service: the coins the main unit
    // counted, with the pin endpoint looked after throughout.
    int counted(const Case& c) {
        mainUnit.clearRequests();
        restart();
        EXPECT_EQ(unit::runFor(5000, [] { return tallyboxActive && tallyboxAllowed; }), unit::Run::Done);
        const int before = mainUnit.pulsesCounted();
        run(c.misbehaviour);
        EXPECT_LT(fake::longestServeGapMs(), 6000u) << "the pin endpoint went unanswered too long";
        return mainUnit.pulsesCounted() - before;
    }
};

TEST_F(PulseDelivery, AMainUnitThatCountsEachBatchOnceCountsEveryCoinOnce) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(counted(c), kCoins);
        // A batch the main unit has seen comes again with the count it came with.
        std::map<std::string, std::string> seen;
        for (const auto& r : mainUnit.requestsTo(kPulse)) {
            auto [at, fresh] = seen.emplace(r.field("batch"), r.field("pulses"));
            if (!fresh) {
                EXPECT_EQ(at->second, r.field("pulses")) << "batch " << at->first;
            }
        }
    }
}

TEST_F(PulseDelivery, AMainUnitThatIgnoresTheBatchCountsTwiceOnlyOnA5xx) {
    mainUnit.knowsBatch = false;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.duplicatesWithoutBatch) {
            EXPECT_GT(counted(c), kCoins) << "a 500 after counting: the resend is counted again";
        } else {
            EXPECT_EQ(counted(c), kCoins);
        }
    }
}

// Batch numbers are never used twice, across restarts too: each boot goes
// on above every number an earlier one could have sent, at the cost of one
// record for the first batch of a boot.
TEST_F(PulseDelivery, BatchNumbersNeverRepeatAcrossRestarts) {
    std::vector<long> numbers;
    for (int boot = 0; boot < 4; boot++) {
        SCOPED_TRACE(boot);
        if (boot > 0) restart();
        ASSERT_EQ(unit::runFor(5000, [] { return tallyboxActive && tallyboxAllowed; }), unit::Run::Done);
        mainUnit.clearRequests();
        for (int i = 0; i < 3; i++) {
            pulse(gpioCoinPin);
            ASSERT_EQ(unit::runFor(2000, [] { return pulsesOwed == 0 && pulseQueue == 0; }), unit::Run::Done);
            fake::advanceMillis(100);
        }
        for (const auto& r : mainUnit.requestsTo(kPulse)) numbers.push_back(std::stol(r.field("batch")));
    }
    ASSERT_EQ(numbers.size(), 12u);
    for (size_t i = 1; i < numbers.size(); i++) EXPECT_GT(numbers[i], numbers[i - 1]);
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 2);
}

} // namespace
