// The form from the keyboard: Tab walks the controls in form order, Enter
// presses the button that has the focus and nothing else. Keys are posted to
// the control that has the focus, as the keyboard driver would queue them;
// the focus is read from the window's thread (GetGUIThreadInfo).
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/fs.h"

class KeyboardWindow : public AppWindow {
protected:
    HWND focusWindow() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(mainWindow, nullptr), &info)) return nullptr;
        return info.hwndFocus;
    }
    // The form control with the focus; the field inside the port box counts
    // as the box. kFormControlCount when the focus is on none.
    FormControl focused() const {
        HWND f = focusWindow();
        if (f && GetParent(f) != mainWindow) f = GetParent(f);
        for (int i = 0; i < kFormControlCount; ++i)
            if (control(FormControl(i)) == f) return FormControl(i);
        return kFormControlCount;
    }
    void key(WPARAM vk) {
        HWND target = focusWindow();
        ASSERT_NE(target, nullptr) << "no focus to send the key to";
        PostMessageW(target, WM_KEYDOWN, vk, 1);
        PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
    }
    // Tab, then the control the focus moved to.
    FormControl tab() {
        FormControl from = focused();
        key(VK_TAB);
        waitUntil([&] { return focused() != from; }, 5000);
        return focused();
    }
    // Tab from the port box once round the form: the controls visited.
    std::vector<FormControl> tabRound() {
        std::vector<FormControl> visited;
        if (!waitUntil([&] { return focused() == kPortBox; }, 5000)) return visited;
        do visited.push_back(tab());
        while (visited.back() != kPortBox && visited.size() < 30);
        return visited;
    }
};

TEST_F(KeyboardWindow, TabVisitsTheControlsInFormOrder) {
    open();
    ASSERT_TRUE(waitUntil([&] { return focused() == kPortBox; }, 5000)) << "the keyboard starts in the port box";
    EXPECT_EQ(tabRound(), (std::vector<FormControl>{kDetectButton, kBatchBox, kBoardBox, kNetworkBox, kRelayField,
                                                    kCoinField, kSetupField, kInsertField, kPowerField, kBillField,
                                                    kFlashButton, kExitButton, kRecordButton, kLogBox, kPortBox}));

    // The W5500 fields, once shown, come after the unit's pins.
    choose(control(kNetworkBox), 1);
    ASSERT_TRUE(waitUntil([&] { return visible(kCsField); }));
    EXPECT_EQ(tabRound(), (std::vector<FormControl>{kDetectButton, kBatchBox, kBoardBox, kNetworkBox, kRelayField,
                                                    kCoinField, kSetupField, kInsertField, kPowerField, kBillField,
                                                    kCsField, kSckField, kMisoField, kMosiField, kRstField,
                                                    kFlashButton, kExitButton, kRecordButton, kLogBox, kPortBox}));
}

TEST_F(KeyboardWindow, EnterOnDetectStartsADetection) {
    open();
    ASSERT_TRUE(waitUntil([&] { return focused() == kPortBox; }, 5000));
    ASSERT_EQ(tab(), kDetectButton);
    key(VK_RETURN);
    EXPECT_TRUE(statusBecomes("COM detected")) << "status line: " << text(kStatusLine);
    EXPECT_EQ(text(kLogBox), "COM ports detected. Select port then click Flash.");
    // Detect was disabled meanwhile; the keyboard comes back to it.
    EXPECT_TRUE(waitUntil([&] { return focused() == kDetectButton; }, 5000));
    EXPECT_TRUE(IsWindowEnabled(control(kDetectButton)));
}

TEST_F(KeyboardWindow, EnterAndSpaceTickTheBatchBox) {
    open();
    ASSERT_TRUE(waitUntil([&] { return focused() == kPortBox; }, 5000));
    ASSERT_EQ(tab(), kDetectButton);
    ASSERT_EQ(tab(), kBatchBox);
    key(VK_RETURN);
    EXPECT_TRUE(statusBecomes("Waiting for the next unit...")) << text(kStatusLine);
    EXPECT_EQ(SendMessageW(control(kBatchBox), BM_GETCHECK, 0, 0), BST_CHECKED);
    // Space as the dialog handling gives it: down, then up.
    key(VK_SPACE);
    EXPECT_TRUE(statusBecomes("Batch stopped")) << text(kStatusLine);
    EXPECT_EQ(SendMessageW(control(kBatchBox), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(focused(), kBatchBox);
}

TEST_F(KeyboardWindow, EnterAnywhereButOnAButtonStartsNothing) {
    open();
    ASSERT_TRUE(waitUntil([&] { return focused() == kPortBox; }, 5000));
    // Enter in every control that takes the focus up to the Flash button, and
    // in the log box; then one more Tab, handled after every Enter.
    std::vector<FormControl> enteredIn;
    for (FormControl c = kPortBox; c != kFlashButton; c = tab()) {
        if (c != kDetectButton && c != kBatchBox) {
            key(VK_RETURN);
            enteredIn.push_back(c);
        }
    }
    ASSERT_EQ(tab(), kExitButton);
    ASSERT_EQ(tab(), kRecordButton);
    ASSERT_EQ(tab(), kLogBox);
    key(VK_RETURN);
    ASSERT_EQ(tab(), kPortBox);
    EXPECT_EQ(enteredIn.size(), 9u) << "port, board, network and six pin fields";

    EXPECT_EQ(text(kStatusLine), "Ready");
    EXPECT_EQ(text(kLogBox), "Ready. Click Detect, choose COM, then Flash.");
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
    EXPECT_FALSE(pathExists(workspaceFile("worker_config.json"))) << "a flash was started";
    EXPECT_TRUE(topLevelWindows(app->id(), L"#32770").empty()) << "a message box opened";
}

TEST_F(KeyboardWindow, AltF4InAFieldClosesTheProgramAsTheCloseBoxDoes) {
    open();
    ASSERT_TRUE(waitUntil([&] { return focused() == kPortBox; }, 5000));
    for (FormControl next : {kDetectButton, kBatchBox, kBoardBox, kNetworkBox, kRelayField}) ASSERT_EQ(tab(), next);
    const LPARAM altDown = LPARAM(1) << 29 | 1;
    PostMessageW(focusWindow(), WM_SYSKEYDOWN, VK_F4, altDown);
    EXPECT_EQ(app->waitForExit(), std::optional<DWORD>(0));
}

// Shift+Tab typed on the keyboard (SendInput, to the foreground window):
// back from the port box to the log box, and out of the log box again.
TEST_F(KeyboardWindow, ShiftTabWalksBackThroughTheLogBox) {
    open();
    ASSERT_TRUE(waitUntil([&] { return focused() == kPortBox; }, 5000));
    SetForegroundWindow(mainWindow);
    auto shiftTab = [&] {
        FormControl from = focused();
        INPUT keys[4] = {};
        const WORD codes[4] = {VK_SHIFT, VK_TAB, VK_TAB, VK_SHIFT};
        for (int i = 0; i < 4; ++i) {
            keys[i].type = INPUT_KEYBOARD;
            keys[i].ki.wVk = codes[i];
            keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
        }
        SendInput(4, keys, sizeof(INPUT));
        waitUntil([&] { return focused() != from; }, 5000);
        return focused();
    };
    EXPECT_EQ(shiftTab(), kLogBox);
    EXPECT_EQ(shiftTab(), kRecordButton);
    EXPECT_EQ(shiftTab(), kExitButton);
}
