// The station's decisions: the verdict and its Device Key, the batch's
// count, the port watch that starts the next unit, the buttons, and Open
// record's command.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/detected_port_kinds.h"
#include "gui/record_folder.h"
#include "gui/station.h"


TEST(Station, TheVerdictOfAJobsEnd) {
    struct Case {
        const char* statusLine;
        Verdict verdict;
        const char* text;
    };
    // The verdict is read from the status line's exact text, so these strings must stay the same
    // as those pollStep returns; rewording one there would lose its verdict. A job refused because
    // another one runs has no verdict, since no unit was flashed.
    const Case cases[] = {
        {"Flash complete", Verdict::Passed, "PASSED"},
        {"Flash failed", Verdict::Failed, "FAILED"},
        {"Start failed", Verdict::Failed, "FAILED"},
        {"Flash cancelled", Verdict::Cancelled, "CANCELLED"},
        {"Flash not started", Verdict::None, ""},
        {"", Verdict::None, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdictOf(c.statusLine), c.verdict) << c.statusLine;
        EXPECT_EQ(verdictText(c.verdict), c.text) << c.statusLine;
    }
}

TEST(Station, TheDeviceKeyAFinalMessageEndsWith) {
    // The key is whatever follows the "Device Key: " label, with blanks at the end trimmed, as the
    // K-77 message shows. Other text may stand before the label, and a message without it gives an
    // empty key rather than an error.
    EXPECT_EQ(deviceKeyIn("Flash complete. Device Key: 3F2A9C11"), "3F2A9C11");
    EXPECT_EQ(deviceKeyIn("Flash complete; the main unit has not paired it yet. Device Key: K-77 "), "K-77");
    EXPECT_EQ(deviceKeyIn("Flash complete. Setup: join WiFi Korva-Setup and open 192.168.4.1"), "");
    EXPECT_EQ(deviceKeyIn("Uploading firmware failed: exit status 2"), "");
    EXPECT_EQ(unitLine("COM7", "3F2A9C11"), "COM7 \u00B7 Device Key: 3F2A9C11");
    // Without a key the separator is left out too, so the line is the bare port name.
    EXPECT_EQ(unitLine("COM7", ""), "COM7");
}

TEST(Station, TheBatchCountsPassedAndFailedButNotCancelled) {
    BatchCount count;
    EXPECT_EQ(batchCountText(count), "Passed 0 \u00B7 Failed 0");
    // Five verdicts go in but only three are counted: two passed and one failed. Cancelled and
    // None leave both numbers alone.
    for (Verdict v : {Verdict::Passed, Verdict::Failed, Verdict::Passed, Verdict::Cancelled, Verdict::None})
        countVerdict(count, v);
    EXPECT_EQ(count.passed, 2);
    EXPECT_EQ(count.failed, 1);
    EXPECT_EQ(batchCountText(count), "Passed 2 \u00B7 Failed 1");
}

TEST(Station, ThePortWatchStartsOnAPortThatAppears) {
    using Ports = std::vector<DetectedPort>;
    // One look; then, when the window is free, what next() gives.
    struct Look {
        // The list is the complete set of ports at that moment, not a change since the last look;
        // PortWatch works out the differences itself.
        Ports now;
        bool free;
        std::optional<std::string> next;
    };
    // The looks of one case run in order on one watch, so each expectation depends on all the
    // looks before it.
    struct Case {
        const char* what;
        std::vector<Look> looks;
    };
    const std::optional<std::string> none;
    // In the first case COM7 is learned at look 1, gone at looks 2 and 3, and counts as new at
    // look 4. An empty first look is still a first look, so a port seen at the second one is new.
    // When COM5 and COM9 appear together, each next() hands out one of them and the third gives
    // nothing. A port that appears during a job waits until the window is free, but is dropped if
    // it has gone again by then.
    const Case cases[] = {
        {"the same port after it went away",
         {{{btPort("COM3"), usbPort("COM7")}, true, none},
          {{btPort("COM3")}, true, none},
          {{btPort("COM3")}, true, none},
          {{btPort("COM3"), usbPort("COM7")}, true, "COM7"}}},
        {"a new port while the last unit is still plugged in",
         {{{usbPort("COM7")}, true, none}, {{usbPort("COM7"), usbPort("COM8")}, true, "COM8"}}},
        {"a port there at the first look is no new unit", {{{usbPort("COM7")}, true, none}, {{usbPort("COM7")}, true, none}}},
        {"nothing changes", {{{}, true, none}, {{}, true, none}, {{}, true, none}}},
        {"two at once: the first in the list, then the other",
         {{{}, true, none}, {{usbPort("COM5"), usbPort("COM9")}, true, "COM5"}, {{usbPort("COM5"), usbPort("COM9")}, true, "COM9"},
          {{usbPort("COM5"), usbPort("COM9")}, true, none}}},
        {"a Bluetooth port that appears is no unit", {{{usbPort("COM7")}, true, none}, {{usbPort("COM7"), btPort("COM12")}, true, none}}},
        {"under Wine, where no bus is known", {{{bare("COM1")}, true, none}, {{bare("COM1"), bare("COM9")}, true, "COM9"}}},
        {"the name in another case is the same port", {{{bare("COM9")}, true, none}, {{bare("com9")}, true, none}}},
        {"once started on, a port is there", {{{}, true, none}, {{usbPort("COM7")}, true, "COM7"}, {{usbPort("COM7")}, true, none}}},
        {"one plugged in during a job starts after it",
         {{{usbPort("COM7")}, true, none}, {{usbPort("COM7"), usbPort("COM8")}, false, none}, {{usbPort("COM7"), usbPort("COM8")}, true, "COM8"}}},
        {"one plugged in and out again during a job does not",
         {{{usbPort("COM7")}, true, none}, {{usbPort("COM7"), usbPort("COM8")}, false, none}, {{usbPort("COM7")}, false, none},
          {{usbPort("COM7")}, true, none}}},
    };
    for (const Case& c : cases) {
        // Every case gets a fresh watch, so no port seen in one case is known in another.
        PortWatch watch;
        watch.start();
        for (size_t i = 0; i < c.looks.size(); ++i) {
            watch.look(c.looks[i].now);
            // While a job runs the ports are still looked at, but next() is not called: it hands a
            // port out only once, and asking now would use up the unit that should start after the
            // job.
            if (c.looks[i].free) {
                EXPECT_EQ(watch.next(), c.looks[i].next) << c.what << ", look " << i + 1;
            }
        }
    }

    // start() forgets what was seen: the first look learns again.
    PortWatch watch;
    watch.start();
    // Without the second start() this empty look would make COM7 a new port. Starting again
    // discards it, so COM7 is merely learned and next() has nothing to give.
    watch.look({});
    watch.start();
    watch.look({usbPort("COM7")});
    EXPECT_EQ(watch.next(), std::nullopt);
}

TEST(Station, WhatFlashAndCancelOffer) {
    struct Case {
        Phase phase;
        bool cancelAsked;
        bool flash, cancel;
        std::string cancelText;
        bool asks;
    };
    // Flash is offered only when no job is under way, which includes waiting for the next unit of
    // a batch. Cancel goes off once it has been asked for, so it cannot be sent twice, and while
    // waiting it reads Stop because there is no job to cancel. Closing needs a question only while
    // a job is starting or running.
    const Case cases[] = {
        {Phase::Idle, false, true, false, "Cancel", false},
        {Phase::Starting, false, false, false, "Cancel", true},
        {Phase::Running, false, false, true, "Cancel", true},
        {Phase::Running, true, false, false, "Cancel", true},
        {Phase::Waiting, false, true, true, "Stop", false},
    };
    for (const Case& c : cases) {
        ButtonStates b = buttonStates(c.phase, c.cancelAsked);
        SCOPED_TRACE(static_cast<int>(c.phase));
        EXPECT_EQ(b.flash, c.flash);
        EXPECT_EQ(b.cancel, c.cancel);
        EXPECT_EQ(b.cancelText, c.cancelText);
        EXPECT_EQ(closeNeedsAsking(c.phase), c.asks);
    }
    // The port is put into the question, so an operator with several units can tell which one is
    // still being flashed.
    EXPECT_EQ(closeQuestion("COM7"),
              "A flash is running on COM7. Close the window anyway?\r\n\r\n"
              "The flash goes on by itself; open the program again to see how it ends.");
}

TEST(Station, OpenRecordSelectsTheRecordOrOpensItsFolder) {
#ifdef _WIN32
    // The folder name contains a blank, so the path must be quoted or it would be split. The
    // /select, switch stays outside the quotes. When the record does not exist, its folder is
    // opened instead, so the file name is cut off.
    const std::string record = "C:\\Flash Station\\Korva_FILES\\flash_record.csv";
    EXPECT_EQ(explorerArgs(record, true), "/select,\"C:\\Flash Station\\Korva_FILES\\flash_record.csv\"");
    EXPECT_EQ(explorerArgs(record, false), "\"C:\\Flash Station\\Korva_FILES\"");
#else
    // The same rules with forward slashes, for builds on systems other than Windows.
    EXPECT_EQ(explorerArgs("/srv/Flash Station/flash_record.csv", false), "\"/srv/Flash Station\"");
    EXPECT_EQ(explorerArgs("/srv/Flash Station/flash_record.csv", true), "/select,\"/srv/Flash Station/flash_record.csv\"");
#endif
}
