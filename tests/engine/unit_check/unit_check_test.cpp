// The unit check against a pseudo-terminal standing for the board's port:
// the test writes the console bytes on the terminal's other end before the
// check opens it.
#ifndef _WIN32

#include "tally_version.h"
#include "engine/unit_check/unit_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <unistd.h>

#include "platform/fs.h"
#include "support/temp_dir.h"

#include "support/pty.h"
#include "support/unit_console_fixture.h"

namespace {

struct Checked {
    std::string message;
    std::vector<std::string> log;
};

// A port that is missing or fails is not waited for, unless a test says so.
Checked check(const std::string& port, int seconds, int portRetryMs = 0) {
    Checked c;
    c.message = checkUnit(port, seconds, [&](std::string_view line) { c.log.emplace_back(line); }, nullptr, portRetryMs);
    return c;
}

// The log without the note about the reset that a pseudo-terminal cannot do.
std::vector<std::string> consoleLines(const Checked& c) {
    std::vector<std::string> out;
    for (const std::string& l : c.log)
        if (l.starts_with("unit: ")) out.push_back(l);
    return out;
}

TEST(UnitCheck, ReadsTheBootReportAndStopsWhenItIsWhole) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
        const char* lastLine;
    } cases[] = {
        {"portal", unitConsole("portal.console"),
         "Flash complete. Setup: join WiFi Korva-Tallybox-37FA54 and open http://10.0.0.1", "unit: Open: http://10.0.0.1"},
        {"wifi paired", unitConsole("wifi-paired.console"), "Flash complete. Device Key: tally-box-eec159",
         "unit: Device Key: tally-box-eec159"},
        {"lan paired", unitConsole("lan-paired.console"), "Flash complete. Device Key: tally-box-3ea93c",
         "unit: Device Key: tally-box-3ea93c"},
        {"rom noise first", unitConsole("rom-74880-at-115200.bin") + unitConsole("lan-paired.console"),
         "Flash complete. Device Key: tally-box-3ea93c", "unit: Device Key: tally-box-3ea93c"},
    };
    for (const Case& c : cases) {
        Pty pty;
        ASSERT_GE(pty.held, 0) << "no pseudo-terminal";
        pty.write(c.bytes);
        // 600 s: only the whole report can end this in time.
        Checked got = check(pty.port, 600);
        EXPECT_EQ(got.message, c.message) << c.name;
        ASSERT_FALSE(got.log.empty()) << c.name;
        EXPECT_EQ(got.log.back(), c.lastLine) << c.name;
    }
}

TEST(UnitCheck, LogsEveryConsoleLineUntilTheReportIsWhole) {
    Pty pty;
    ASSERT_GE(pty.held, 0);
    pty.write(unitConsole("portal.console"));
    Checked got = check(pty.port, 600);
    EXPECT_EQ(consoleLines(got),
              (std::vector<std::string>{
                  "unit: Korva Tally Box Firmware v" TALLY_VERSION " ESP32/ESP8266 Remote GPIO + Optional LAN",
                  "unit: New flash token detected; clearing WiFi/API setup and returning to initial setup portal.",
                  "unit: Device Key: tally-box-37fa54", "unit: Setup portal started.",
                  "unit: Connect to WiFi: Korva-Tallybox-37FA54", "unit: Open: http://10.0.0.1"}));
    // A pseudo-terminal has no modem lines: the reset fails and is only noted.
    ASSERT_GE(got.log.size(), 1u);
    EXPECT_TRUE(got.log[0].starts_with("Unit check: the board was not restarted (reset " + pty.port + ": "))
        << got.log[0];
}

TEST(UnitCheck, ALongLineAndALineWithoutEndAreLogged) {
    Pty pty;
    ASSERT_GE(pty.held, 0);
    const std::string twoKb(2048, 'L');
    pty.write("\r\nKorva Tally Box Firmware v" TALLY_VERSION "\r\n" + twoKb + "\r\nDevice Key: tally-box-0a0b0c\r\nConnecting to");
    Checked got = check(pty.port, 1);
    EXPECT_EQ(consoleLines(got), (std::vector<std::string>{"unit: Korva Tally Box Firmware v" TALLY_VERSION, "unit: " + twoKb,
                                                           "unit: Device Key: tally-box-0a0b0c", "unit: Connecting to"}));
    EXPECT_EQ(got.message, "Flash complete. Device Key: tally-box-0a0b0c");
}

TEST(UnitCheck, SilenceVanishingAndMissingPorts) {
    {
        Pty pty;
        ASSERT_GE(pty.held, 0);
        Checked got = check(pty.port, 1);
        EXPECT_EQ(got.message, "Flash complete, but the unit printed nothing in 1 s: check its power and the board type");
        EXPECT_TRUE(consoleLines(got).empty());
    }
    {
        // The board end goes away after the banner: what came is logged,
        // then the read error.
        Pty pty;
        ASSERT_GE(pty.held, 0);
        pty.write("Korva Tally Box Firmware v" TALLY_VERSION "\r\nDev");
        std::vector<std::string> log;
        const std::string message = checkUnit(
            pty.port, 600,
            [&](std::string_view line) {
                log.emplace_back(line);
                if (line.starts_with("unit: Korva")) pty.closeBoardEnd();
            },
            nullptr, 0);
        EXPECT_EQ(message, "Flash complete (the unit's console could not be read: read " + pty.port +
                               ": the port went away)");
        ASSERT_EQ(log.size(), 5u);
        EXPECT_EQ(log[1], "unit: Korva Tally Box Firmware v" TALLY_VERSION);
        EXPECT_EQ(log[2], "Unit check: read " + pty.port + ": the port went away");
        // Opened once more: a pseudo-terminal whose other end closed is gone.
        EXPECT_EQ(log[3], "Unit check: open " + pty.port + ": No such file or directory");
        EXPECT_EQ(log[4], "unit: Dev");
    }
    {
        Checked got = check("/nonexistent/ttyUSB9", 600);
        EXPECT_EQ(got.message,
                  "Flash complete (the unit's console could not be read: open /nonexistent/ttyUSB9: No such file or "
                  "directory)");
        EXPECT_EQ(got.log, (std::vector<std::string>{"Unit check: open /nonexistent/ttyUSB9: No such file or directory"}));
    }
}

// The port as a link that the test points at a pseudo-terminal, or at none.
struct PortLink {
    TempDir dir;
    std::string path = dir.file("ttyUSB0");
    void pointAt(const std::string& target) {
        std::remove(path.c_str());
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    }
};

TEST(UnitCheck, APortThatAppearsWithinTheRetryTimeIsRead) {
    Pty pty;
    ASSERT_GE(pty.held, 0);
    pty.write(unitConsole("wifi-paired.console"));
    PortLink link;
    // Not there when the check starts; there half a second later.
    std::thread plugIn([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        link.pointAt(pty.port);
    });
    Checked got = check(link.path, 600, 30000);
    plugIn.join();
    EXPECT_EQ(got.message, "Flash complete. Device Key: tally-box-eec159");
    for (const std::string& line : got.log) EXPECT_FALSE(line.starts_with("Unit check: open")) << line;
}

TEST(UnitCheck, OnlyFailuresThatMayPassAreWaitedFor) {
    TempDir dir;
    ASSERT_FALSE(writeFile(dir.file("file"), "", 0644));
    // A path through a file can never be a port: given up at once, even with
    // ten minutes to wait (the guard only keeps a broken check from hanging).
    auto checked = std::async(std::launch::async, [&] { return check(dir.file("file") + "/ttyUSB0", 600, 600000); });
    ASSERT_EQ(checked.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(checked.get().message, "Flash complete (the unit's console could not be read: open " + dir.file("file") +
                                         "/ttyUSB0: Not a directory)");
}

TEST(UnitCheck, AReadThatFailsIsFollowedByOneReopen) {
    // The adapter drops out after the banner and comes back as another
    // terminal, where the unit goes on.
    Pty first, second;
    ASSERT_GE(first.held, 0);
    ASSERT_GE(second.held, 0);
    PortLink link;
    link.pointAt(first.port);
    first.write("Korva Tally Box Firmware v" TALLY_VERSION "\r\n");
    second.write("Device Key: tally-box-0a0b0c\r\nSetup portal started.\r\nConnect to WiFi: Korva-Tallybox-0A0B0C\r\n"
                 "Open: http://10.0.0.1\r\n");
    std::vector<std::string> log;
    const std::string message = checkUnit(
        link.path, 600,
        [&](std::string_view line) {
            log.emplace_back(line);
            if (line.starts_with("unit: Korva")) {
                first.closeBoardEnd();
                link.pointAt(second.port);
            }
        },
        nullptr, 3000);
    EXPECT_EQ(message, "Flash complete. Setup: join WiFi Korva-Tallybox-0A0B0C and open http://10.0.0.1");
    EXPECT_NE(std::find(log.begin(), log.end(), "Unit check: " + link.path + " is open again"), log.end());

    // Only once: a port that fails again ends the reading.
    Pty third;
    ASSERT_GE(third.held, 0);
    link.pointAt(third.port);
    third.write("Korva Tally Box Firmware v" TALLY_VERSION "\r\n");
    bool dropped = false;
    const std::string twice = checkUnit(
        link.path, 600,
        [&](std::string_view line) {
            if (!line.starts_with("unit: Korva")) return;
            if (!dropped) {
                dropped = true;
                third.closeBoardEnd();
                link.pointAt(second.port);
                second.closeBoardEnd();
            }
        },
        nullptr, 0);
    EXPECT_TRUE(twice.starts_with("Flash complete (the unit's console could not be read: read " + link.path)) << twice;
}

}  // namespace

#endif
