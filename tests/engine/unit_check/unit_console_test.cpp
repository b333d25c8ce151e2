/*
 * Tests the way from raw serial bytes to the closing message of a flash. ConsoleLines cuts the
 * bytes into lines, takeConsoleLine adds each line to a UnitReport, and bootReportComplete and
 * unitCheckMessage are then asked about that report. Recorded consoles cover whole reports;
 * hand-written bytes cover encoding, long lines, a second boot and reports that stop early. No
 * port is opened, so the time limit appears only as the number of seconds handed to the message.
 */
#include "tally_version.h"
#include "engine/unit_check/unit_console.h"

#include <gtest/gtest.h>

#include "support/unit_console_fixture.h"

namespace {

// Every line of the bytes, fed in pieces of `chunk` bytes.
std::vector<std::string> linesOf(const std::string& bytes, size_t chunk = 7) {
    ConsoleLines cut;
    std::vector<std::string> all;
    // Small pieces make lines and their endings straddle two feeds, so the cutter has to carry
    // unfinished text over. substr shortens the last piece: 16 bytes go in as 7, 7 and 2.
    for (size_t i = 0; i < bytes.size(); i += chunk) {
        for (std::string& l : cut.feed(std::string_view(bytes).substr(i, chunk))) all.push_back(std::move(l));
    }
    // Text after the last line end comes out only here, so this has to follow the last feed.
    for (std::string& l : cut.finish()) all.push_back(std::move(l));
    return all;
}

// The report of the bytes, and whether it was whole after the line that made it so.
struct Read {
    UnitReport report;
    size_t completeAt = 0;  // 1-based line that completed it, 0: never
};

Read readAll(const std::string& bytes) {
    Read r;
    for (const std::string& line : linesOf(bytes)) {
        takeConsoleLine(r.report, line);
        // Only the first completion is kept; later lines do not move it. The count is taken after
        // the line was added, which makes it 1-based.
        if (!r.completeAt && bootReportComplete(r.report)) r.completeAt = r.report.lines;
    }
    return r;
}

const std::string kNoise = unitConsole("rom-74880-at-115200.bin");

struct Recorded {
    // Becomes part of the test's name through the lambda at the end of the list, so it must be
    // unique and made of letters, digits and underscores: wifi_paired, not "wifi paired".
    const char* name;
    std::string bytes;
    UnitOutcome outcome;
    const char* key;
    const char* completingLine;  // the line after which reading may stop
    const char* message;
};

class RecordedConsole : public ::testing::TestWithParam<Recorded> {};

TEST_P(RecordedConsole, GivesTheOutcomeAndKeyAndEndsOnTheRightLine) {
    const Recorded& c = GetParam();
    ASSERT_FALSE(c.bytes.empty()) << "fixture missing";
    const std::vector<std::string> lines = linesOf(c.bytes);
    Read r = readAll(c.bytes);
    EXPECT_EQ(r.report.outcome, c.outcome);
    EXPECT_EQ(r.report.deviceKey, c.key);
    // Has to stop the test here: with completeAt 0 the index below would wrap round to the largest
    // size_t.
    ASSERT_GT(r.completeAt, 0u);
    EXPECT_EQ(lines[r.completeAt - 1], c.completingLine);
    // The 12 seconds show up in none of the expected messages, because these units all printed
    // something and gave a key.
    EXPECT_EQ(unitCheckMessage(r.report, 12), c.message);
}

// Each outcome ends on its own line: the portal on its address, a paired unit on the Device Key, a
// failed registration on the failure line itself. Noise in front must change nothing, so the last
// case expects the same as the first.
INSTANTIATE_TEST_SUITE_P(
    UnitConsole, RecordedConsole,
    ::testing::Values(
        Recorded{"portal", unitConsole("portal.console"), UnitOutcome::SetupPortal, "tally-box-37fa54",
                 "Open: http://10.0.0.1", "Flash complete. Setup: join WiFi Korva-Tallybox-37FA54 and open http://10.0.0.1"},
        Recorded{"wifi_paired", unitConsole("wifi-paired.console"), UnitOutcome::Paired, "tally-box-eec159",
                 "Device Key: tally-box-eec159", "Flash complete. Device Key: tally-box-eec159"},
        Recorded{"lan_paired", unitConsole("lan-paired.console"), UnitOutcome::Paired, "tally-box-3ea93c",
                 "Device Key: tally-box-3ea93c", "Flash complete. Device Key: tally-box-3ea93c"},
        Recorded{"register_failed", unitConsole("register-failed.console"), UnitOutcome::NotPaired, "tally-box-3a4dd9",
                 "Register/detect failed. Check Admin > Tally Box and main WiFi.",
                 "Flash complete; the main unit has not paired it yet. Device Key: tally-box-3a4dd9"},
        Recorded{"rom_noise_first", kNoise + unitConsole("portal.console"), UnitOutcome::SetupPortal,
                 "tally-box-37fa54", "Open: http://10.0.0.1",
                 "Flash complete. Setup: join WiFi Korva-Tallybox-37FA54 and open http://10.0.0.1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitConsole, RomNoiseGivesNoLine) {
    // With an empty fixture the comparison below would pass without having tested any noise.
    ASSERT_FALSE(kNoise.empty());
    // As the firmware prints it: its first line is empty, then the banner.
    EXPECT_EQ(linesOf(kNoise + "\r\nKorva Tally Box Firmware v" TALLY_VERSION "\r\n"),
              (std::vector<std::string>{"Korva Tally Box Firmware v" TALLY_VERSION}));
}

TEST(UnitConsole, LinesKeepTextAndDropWhatIsNot) {
    // Bad bytes are removed one by one and the text around them stays: in "ab\xC3(cd\xFF" the \xC3
    // lacks its continuation byte, so it goes and "(" is kept. The last case is different: one
    // readable byte, k, among five is too little, and the whole line is dropped.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf and lf", "a\r\nb\nc", {"a", "b", "c"}},
        {"empty lines skipped", "\r\n\n\r\nx\r\n", {"x"}},
        {"a stray control byte is dropped", std::string("Device Key: k\x01y\r\n"), {"Device Key: ky"}},
        {"utf-8 kept", "Connecting to main vendo WiFi: Caf\xC3\xA9\r\n", {"Connecting to main vendo WiFi: Caf\xC3\xA9"}},
        {"invalid utf-8 dropped", "ab\xC3(cd\xFF\r\n", {"ab(cd"}},
        {"overlong utf-8 dropped", "x\xC0\xAFy\r\n", {"xy"}},
        {"tab kept", "a\tb\n", {"a\tb"}},
        {"mostly noise is no line", std::string("\x80\x90\x01k\xfe\n"), {}},
    };
    // Pieces of 3 put the cut right after the \xC3 of the invalid case, so whether that byte is
    // valid is known only with the next feed.
    for (const Case& c : cases) EXPECT_EQ(linesOf(c.bytes, 3), c.lines) << c.name;
}

TEST(UnitConsole, ALongLineIsKeptWholeUpToTheLimitThenCut) {
    const std::string twoKb(2048, 'x');
    EXPECT_EQ(linesOf(twoKb + "\r\nDevice Key: k\r\n", 100), (std::vector<std::string>{twoKb, "Device Key: k"}));
    // The limit cuts but loses nothing: 13 characters at a limit of 10 give a line of 10 and one
    // of 3.
    ConsoleLines small(10);
    EXPECT_EQ(small.feed("0123456789abc\n"), (std::vector<std::string>{"0123456789", "abc"}));
}

TEST(UnitConsole, ANewBannerStartsANewBoot) {
    Read r = readAll(unitConsole("portal.console") + "\r\nKorva Tally Box Firmware v" TALLY_VERSION "\r\nDevice Key: second\r\n");
    EXPECT_EQ(r.report.outcome, UnitOutcome::None);
    EXPECT_EQ(r.report.deviceKey, "second");
    // Asked of the final report, not through completeAt, which still holds the line where the
    // first boot was complete.
    EXPECT_FALSE(bootReportComplete(r.report));
    EXPECT_EQ(unitCheckMessage(r.report, 12), "Flash complete. Device Key: second");
}

// Outcomes the virtual unit cannot reach (its WiFi always joins), from the
// sketch's own lines.
TEST(UnitConsole, UnreachableNetworkAndOtherPartialReports) {
    // `complete` says whether reading could stop before the time limit. A paired unit is not
    // complete until a key follows the pairing line, even if a key came earlier, while the
    // unreachable network is complete with the earlier key. Noise yields no line and so counts as
    // silence, unlike text without a key.
    struct Case {
        const char* name;
        std::string bytes;
        bool complete;
        const char* message;
    } cases[] = {
        {"no network",
         "Korva Tally Box Firmware v" TALLY_VERSION "\r\nDevice Key: k1\r\nMain WiFi connection failed.\r\n"
         "Main vendo network is not reachable yet. LAN/WiFi will retry silently; hold SETUP pin to reconfigure.\r\n",
         true, "Flash complete; the unit cannot reach the main network yet. Device Key: k1"},
        {"key but no outcome", "Korva Tally Box Firmware v3\r\nDevice Key: k2\r\nConnecting to main vendo WiFi: V\r\n",
         false, "Flash complete. Device Key: k2"},
        {"paired without the key after it", "Korva Tally Box Firmware v3\r\nDevice Key: k3\r\nDetected/paired by Korva.\r\n",
         false, "Flash complete. Device Key: k3"},
        {"portal without its address", "Korva Tally Box Firmware v3\r\nDevice Key: k4\r\nConnect to WiFi: AP-1\r\n", false,
         "Flash complete. Setup: join WiFi AP-1"},
        {"text but no key", "POST /tally-box/api/status code=200\r\n", false,
         "Flash complete, but the unit did not report its Device Key in 5 s: check the board type"},
        {"nothing", "", false,
         "Flash complete, but the unit printed nothing in 5 s: check its power and the board type"},
        {"noise only", kNoise, false,
         "Flash complete, but the unit printed nothing in 5 s: check its power and the board type"},
    };
    for (const Case& c : cases) {
        Read r = readAll(c.bytes);
        EXPECT_EQ(bootReportComplete(r.report), c.complete) << c.name;
        EXPECT_EQ(unitCheckMessage(r.report, 5), c.message) << c.name;
    }
}

}  // namespace
