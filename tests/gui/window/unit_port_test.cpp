// A person's path with a board on a serial port, under Wine: Wine's COM9 is
// one end of a pseudo-terminal pair (socat) whose other end carries the
// console of the virtual unit (the firmware built for this PC, paired with
// the main-unit simulator). Flash COM9 with the fake tool; after the upload
// the worker reads the unit's console and the log box ends on the unit's
// Device Key. The unit is started once the worker checks it: a pseudo-
// terminal has no RTS line, so the worker cannot restart it.
//   Needs TALLYBOX_UNIT_BIN (the native tree's bin folder, with tallybox-unit)
//   and socat; skipped without them.
#include <string>

#include "unit_on_port.h"
#include "tally_version.h"
#include "launcher/job_files.h"
#include "platform/fs.h"

TEST_F(UnitOnCom9, FlashingCom9EndsOnTheUnitsDeviceKey) {
    if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(startPort()) << readFile("Z:" + dir + "/socat.log").value;

    provideTool("[upload]\nout Writing at 0x00010000... (37 %)\nout Writing at 0x00100000... (100 %)\n"
                "out Hard resetting via RTS pin...\n");
    open();
    typeInto(control(kPortBox), "COM9");
    press(control(kFlashButton));
    ASSERT_TRUE(waitUntil([&] { return text(kLogBox) == "Checking the unit..."; }, 60000)) << text(kLogBox);
    ASSERT_TRUE(startUnit());
    ASSERT_TRUE(waitUntil([&] { return text(kStatusLine) == "Flash complete"; }, 60000)) << text(kStatusLine);

    const std::string key = lastKey();
    ASSERT_FALSE(key.empty()) << unitConsole();
    EXPECT_EQ(text(kLogBox), "Flash complete. Device Key: " + key);
    std::string log = readFile(workspaceFile(kLogFileName)).value;
    EXPECT_TRUE(log.ends_with("unit: Detected/paired by Korva.\r\nunit: Device Key: " + key + "\r\nFLASH COMPLETE\r\n"))
        << log;
    EXPECT_NE(log.find("\r\nunit: Korva Tally Box Firmware v" TALLY_VERSION), std::string::npos) << log;
    // Kept beside the unit's transcript, as an example of a checked flash.
    (void)writeFile("Z:" + dir + "/" + kLogFileName, log, 0644);

    EXPECT_TRUE(screenshot(mainWindow, buildTreePath("screenshots/window-unit-device-key.png")));
}
