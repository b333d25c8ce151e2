// The console parser against the virtual unit as it runs now: the boot
// report of each outcome is read whole, with the unit's key (and for the
// portal, its network named after the same chip id). Keeps the parser and the recordings in
// tests/fixtures/unit-console in step with what the firmware prints.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/unit_check/unit_console.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

struct Boot {
    UnitReport report;
    bool complete = false;
    std::string transcript;
};

// Runs tallybox-unit with args until its boot report is whole (or it ends).
Boot boot(const std::vector<std::string>& args) {
    Boot b;
    ChildProcess unit;
    if (Error err = unit.makePipes()) {
        ADD_FAILURE() << err.text();
        return b;
    }
    if (Error err = unit.start(TALLYBOX_UNIT_BIN "/tallybox-unit", args)) {
        ADD_FAILURE() << err.text();
        return b;
    }
    ConsoleLines cut;
    char buf[4096];
    while (!b.complete) {
        Result<size_t> n = unit.stdoutPipe().read(buf, sizeof buf);
        if (n.err || n.value == 0) break;
        b.transcript.append(buf, n.value);
        for (const std::string& line : cut.feed(std::string_view(buf, n.value))) {
            // The virtual board's own lines are not on the serial console.
            if (line.starts_with("[unit] ")) continue;
            takeConsoleLine(b.report, line);
            if (bootReportComplete(b.report)) b.complete = true;
        }
    }
    (void)unit.terminate();
    (void)unit.wait();
    return b;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(UnitConsoleLive, EachOutcomeIsReadWholeWithTheUnitsKey) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        UnitOutcome outcome;
    } cases[] = {
        {"portal", {}, UnitOutcome::SetupPortal},
        {"esp32 portal", {"--board", "esp32"}, UnitOutcome::SetupPortal},
        {"nobody answers the register call", {"--wifi", "Vendo:secret", "--server", "http://127.0.0.1:9"},
         UnitOutcome::NotPaired},
        {"lan, nobody answers", {"--lan", "--server", "http://127.0.0.1:9"}, UnitOutcome::NotPaired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = {"--state", dir.file("unit.json"), "--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Boot b = boot(args);
        ASSERT_TRUE(b.complete) << b.transcript;
        EXPECT_EQ(b.report.outcome, c.outcome);
        ASSERT_TRUE(b.report.deviceKey.starts_with("tally-box-")) << b.transcript;
        const std::string chip = b.report.deviceKey.substr(10);
        EXPECT_FALSE(chip.empty());
        if (c.outcome == UnitOutcome::SetupPortal) {
            ASSERT_TRUE(b.report.setupNetwork.starts_with("Korva-Tallybox-")) << b.transcript;
            EXPECT_EQ(lower(b.report.setupNetwork.substr(15)), chip);
            EXPECT_EQ(unitCheckMessage(b.report, 12),
                      "Flash complete. Setup: join WiFi " + b.report.setupNetwork + " and open http://10.0.0.1");
        } else {
            EXPECT_EQ(unitCheckMessage(b.report, 12), "Flash complete; the main unit has not paired it yet. Device Key: " +
                                                          b.report.deviceKey);
        }
    }
}

}  // namespace
