// Batch mode under Wine: with "Next unit starts when plugged in" ticked, the
// next job starts on the port that appears, the count moves with each
// unit's verdict, a failing unit counts as failed and the batch goes on,
// and Stop ends the wait.
//
// A port appears as on Windows: its link in the prefix's dosdevices (COM9,
// a pseudo-terminal with the virtual unit behind it; see unit_on_port.h)
// and its SERIALCOMM value, which a port's driver writes when the device
// arrives and removes when it goes. Wine itself never lists a port linked
// into dosdevices there, neither when the link is made nor after its server
// starts again.
#include <string>
#include <vector>

#include "unit_on_port.h"
#include "launcher/job_files.h"
#include "platform/fs.h"
#include "platform/win_text.h"

namespace {

const wchar_t* const kSerialComm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

}  // namespace

class BatchWindow : public UnitOnCom9 {
protected:
    void TearDown() override {
        while (!arrived_.empty()) leave(arrived_.back());
        UnitOnCom9::TearDown();
    }
    // The port's driver announces it, or takes it back.
    void arrive(const std::string& port) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        std::wstring data = widen(port);
        LONG rc = RegSetValueExW(key, valueName(port).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        ASSERT_EQ(rc, ERROR_SUCCESS);
        arrived_.push_back(port);
    }
    void leave(const std::string& port) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        RegDeleteValueW(key, valueName(port).c_str());
        RegCloseKey(key);
        std::erase(arrived_, port);
    }
    // Long enough for the window's look, about once a second, to see it.
    static void letTheWindowLook() { Sleep(2500); }

    // One unit on COM9, from its cable being plugged in to its verdict.
    void flashUnitOnCom9() {
        ASSERT_TRUE(plug());
        arrive("COM9");
        ASSERT_TRUE(waitUntil([&] { return text(kLogBox) == "Checking the unit..."; }, 60000)) << text(kLogBox);
        EXPECT_EQ(text(kPortBox), "COM9");
        EXPECT_FALSE(IsWindowEnabled(control(kFlashButton)));
        EXPECT_EQ(text(kCancelButton), "Cancel");
        ASSERT_TRUE(startUnit());
        ASSERT_TRUE(statusBecomes("Flash complete", 60000)) << text(kStatusLine);
    }
    void unplugCom9() {
        leave("COM9");
        ASSERT_TRUE(unplug());
        letTheWindowLook();
    }

private:
    static std::wstring valueName(const std::string& port) { return widen("\\Device\\TallyBatch" + port); }
    std::vector<std::string> arrived_;
};

TEST_F(BatchWindow, TheNextUnitStartsOnThePortThatAppearsAndTheCountMoves) {
    if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(startPort()) << readFile("Z:" + dir + "/socat.log").value;
    ASSERT_TRUE(unplug()) << "COM9 starts unplugged";
    provideTool("[upload -p COM8]\nerr A fatal error occurred: Could not open COM8, the port doesn't exist\nexit 2\n"
                "[upload]\nout Writing at 0x00010000... (37 %)\nout Writing at 0x00100000... (100 %)\n"
                "out Hard resetting via RTS pin...\n");
    open();

    press(control(kBatchBox));
    ASSERT_TRUE(statusBecomes("Waiting for the next unit...")) << text(kStatusLine);
    EXPECT_EQ(SendMessageW(control(kBatchBox), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(text(kBatchCount), "Passed 0 \u00B7 Failed 0");
    EXPECT_EQ(text(kCancelButton), "Stop");
    EXPECT_TRUE(IsWindowEnabled(control(kCancelButton)));
    letTheWindowLook();

    // The first unit.
    flashUnitOnCom9();
    std::string key = lastKey();
    ASSERT_FALSE(key.empty()) << unitConsole();
    EXPECT_EQ(text(kVerdict), "PASSED");
    EXPECT_EQ(text(kVerdictUnit), "COM9 \u00B7 Device Key: " + key);
    EXPECT_EQ(text(kBatchCount), "Passed 1 \u00B7 Failed 0");
    EXPECT_EQ(text(kCancelButton), "Stop");

    // A unit on COM8 whose upload fails, while the first is still plugged in.
    arrive("COM8");
    ASSERT_TRUE(statusBecomes("Flash failed", 60000)) << text(kStatusLine);
    EXPECT_EQ(text(kVerdict), "FAILED");
    EXPECT_EQ(text(kVerdictUnit), "COM8");
    EXPECT_EQ(text(kBatchCount), "Passed 1 \u00B7 Failed 1");
    EXPECT_EQ(text(kCancelButton), "Stop") << "the batch goes on";
    EXPECT_TRUE(IsWindowEnabled(control(kCancelButton)));

    // The next unit on COM9, once the first one's cable is out.
    unplugCom9();
    flashUnitOnCom9();
    key = lastKey();
    EXPECT_EQ(text(kVerdict), "PASSED");
    EXPECT_EQ(text(kVerdictUnit), "COM9 \u00B7 Device Key: " + key);
    EXPECT_EQ(text(kBatchCount), "Passed 2 \u00B7 Failed 1");
    EXPECT_TRUE(screenshot(mainWindow, buildTreePath("screenshots/window-batch.png")));

    // Stop: the port that appears now starts nothing.
    const size_t calls = toolCalls().size();
    press(control(kCancelButton));
    ASSERT_TRUE(statusBecomes("Batch stopped")) << text(kStatusLine);
    EXPECT_EQ(SendMessageW(control(kBatchBox), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(text(kCancelButton), "Cancel");
    EXPECT_FALSE(IsWindowEnabled(control(kCancelButton)));
    EXPECT_EQ(text(kBatchCount), "Passed 2 \u00B7 Failed 1") << "the batch's count stays to be read";
    unplugCom9();
    ASSERT_TRUE(plug());
    arrive("COM9");
    letTheWindowLook();
    EXPECT_EQ(text(kStatusLine), "Batch stopped");
    EXPECT_EQ(toolCalls().size(), calls);
}

// Unticking the box ends the wait as Stop does; ticking it again starts a
// batch of its own, counted from nothing.
TEST_F(AppWindow, TheBatchBoxStartsAndEndsTheWait) {
    open();
    press(control(kBatchBox));
    ASSERT_TRUE(statusBecomes("Waiting for the next unit...")) << text(kStatusLine);
    EXPECT_EQ(text(kLogBox), "Plug in the next unit: its job starts on the port that appears.");
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton))) << "a unit can still be flashed by hand";
    press(control(kBatchBox));
    ASSERT_TRUE(statusBecomes("Batch stopped")) << text(kStatusLine);
    EXPECT_FALSE(IsWindowEnabled(control(kCancelButton)));
    press(control(kBatchBox));
    ASSERT_TRUE(statusBecomes("Waiting for the next unit...")) << text(kStatusLine);
    EXPECT_EQ(text(kBatchCount), "Passed 0 \u00B7 Failed 0");
}
