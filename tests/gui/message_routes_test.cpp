// The main window's message table.
#include <gtest/gtest.h>

#include <cstdint>

#include "gui/message_routes.h"
#include "gui/ui_constants.h"

namespace {

// Builds wParam the way Windows does for WM_COMMAND, with the notification code in the high word
// and the control's identifier in the low word. The code is widened before the shift, and the
// shift binds tighter than the OR.
uintptr_t command(uint16_t id, uint16_t code) { return uintptr_t(code) << 16 | id; }

}  // namespace

TEST(MessageRoutes, WordsOfACommand) {
    uintptr_t w = command(idBoard, CBN_SELCHANGE);
    // With CBN_SELCHANGE equal to 1 and idBoard equal to 101, the packed value is 0x00010065,
    // which has to split into 1 and 101 again.
    EXPECT_EQ(hiword(w), 1);
    EXPECT_EQ(loword(w), 101);
    // Bits above 31 of a 64-bit wParam belong to neither word.
    uint64_t wide = uint64_t(1) << 40 | w;
    // Where uintptr_t has 32 bits the cast already drops bit 40; where it has 64 bits, hiword has
    // to mask it off. The same expectation holds on both.
    EXPECT_EQ(hiword(uintptr_t(wide)), 1);
    EXPECT_EQ(loword(uintptr_t(wide)), 101);
}

// Checks the mapping alone, without a window: a message number and its wParam go in and an action
// comes out. A changed board or network takes two passes through the table. The box's notification
// gives a Post action, and the application message WM_APP_BOARD_CHANGED or WM_APP_LAN_CHANGED then
// gives the action for the change itself.
TEST(MessageRoutes, EachMessageToItsAction) {
    struct Case {
        const char* name;
        uint32_t msg;
        uintptr_t wParam;
        WindowAction action;
    };
    // The two selection boxes react only to CBN_SELCHANGE and the batch box only to BN_CLICKED, so
    // their other notifications fall through to Default. Detect acts whatever the code, as its row
    // with code 5 shows. Only the low word names the control, so idBoard in the high word selects
    // nothing. The close box and the Exit button share one action, so both ways out behave alike.
    // 0x8000 and 0x8008 lie just outside the application messages in use and must stay Default.
    const Case cases[] = {
        {"destroy", WM_DESTROY, 0, WindowAction::Destroyed},
        {"board changed", WM_COMMAND, command(idBoard, CBN_SELCHANGE), WindowAction::PostBoardChanged},
        {"board dropped down", WM_COMMAND, command(idBoard, 7), WindowAction::Default},
        {"network changed", WM_COMMAND, command(idLAN, CBN_SELCHANGE), WindowAction::PostLanChanged},
        {"network, other code", WM_COMMAND, command(idLAN, 0), WindowAction::Default},
        {"detect", WM_COMMAND, command(idDetect, 0), WindowAction::DetectPorts},
        {"detect, other code", WM_COMMAND, command(idDetect, 5), WindowAction::DetectPorts},
        {"flash", WM_COMMAND, command(idFlash, 0), WindowAction::Flash},
        {"exit", WM_COMMAND, command(idExit, 0), WindowAction::Exit},
        {"close box", WM_CLOSE, 0, WindowAction::Exit},
        {"cancel", WM_COMMAND, command(idCancel, 0), WindowAction::Cancel},
        {"open record", WM_COMMAND, command(idRecord, 0), WindowAction::OpenRecord},
        {"batch box clicked", WM_COMMAND, command(idBatch, BN_CLICKED), WindowAction::BatchToggled},
        {"batch box, focus news", WM_COMMAND, command(idBatch, 6), WindowAction::Default},
        {"unknown control", WM_COMMAND, command(999, 0), WindowAction::Default},
        {"control 0", WM_COMMAND, command(0, CBN_SELCHANGE), WindowAction::Default},
        {"board id in the high word", WM_COMMAND, command(0, idBoard), WindowAction::Default},
        {"monitor tick", WM_TIMER, timerWorker, WindowAction::PollWorker},
        {"batch tick", WM_TIMER, timerBatch, WindowAction::BatchLook},
        {"other timer", WM_TIMER, 3, WindowAction::Default},
        {"detect done", WM_APP_DETECT_DONE, 0, WindowAction::DetectDone},
        {"start ok", WM_APP_FLASH_START_OK, 0, WindowAction::FlashStartOk},
        {"start failed", WM_APP_FLASH_START_FAIL, 0, WindowAction::FlashStartFailed},
        {"board message", WM_APP_BOARD_CHANGED, 0, WindowAction::BoardChanged},
        {"network message", WM_APP_LAN_CHANGED, 0, WindowAction::LanChanged},
        {"DPI changed", WM_DPICHANGED, 0x00900090, WindowAction::DpiChanged},
        {"batch ports", WM_APP_BATCH_PORTS, 0, WindowAction::BatchPorts},
        {"cancel sent", WM_APP_CANCEL_SENT, 0, WindowAction::CancelSent},
        {"static colours", WM_CTLCOLORSTATIC, 0, WindowAction::StaticColors},
        {"after the application's range", 0x8008, 0, WindowAction::Default},
        {"WM_APP itself", 0x8000, 0, WindowAction::Default},
        {"paint", 0x000F, 0, WindowAction::Default},
    };
    // The row's name is printed on a failure, since the numbers of a message and its wParam would
    // say little by themselves.
    for (const Case& c : cases) EXPECT_EQ(windowAction(c.msg, c.wParam), c.action) << c.name;
}

TEST(MessageRoutes, KeysBeforeTheDialogHandling) {
    // The decision needs the focus as well as the key: the same Enter presses a button, clicks the
    // batch box or goes on to the dialog handling, depending on which control has the focus.
    struct Case {
        const char* name;
        uint32_t msg;
        uintptr_t key;
        int focusedId;
        bool inLogBox;
        KeyAction action;
    };
    const int field = 0;  // the fields and the port box have identifier 0
    // Only WM_KEYDOWN counts. The same keystroke also arrives as 0x0102 and 0x0101, and acting on
    // those too would press the button more than once. Enter on the batch box has an action of its
    // own, because a check box has to be clicked to change its state. Pin fields and the log box
    // both come with identifier 0, so inLogBox alone makes Tab move on from the log box while a
    // field leaves it to the dialog.
    const Case cases[] = {
        {"Enter on Detect", WM_KEYDOWN, VK_RETURN, idDetect, false, KeyAction::PressFocusedButton},
        {"Enter on Flash", WM_KEYDOWN, VK_RETURN, idFlash, false, KeyAction::PressFocusedButton},
        {"Enter on Exit", WM_KEYDOWN, VK_RETURN, idExit, false, KeyAction::PressFocusedButton},
        {"Enter on Cancel", WM_KEYDOWN, VK_RETURN, idCancel, false, KeyAction::PressFocusedButton},
        {"Enter on Open record", WM_KEYDOWN, VK_RETURN, idRecord, false, KeyAction::PressFocusedButton},
        {"Enter on the batch box", WM_KEYDOWN, VK_RETURN, idBatch, false, KeyAction::ClickFocusedBox},
        {"Enter in a pin field", WM_KEYDOWN, VK_RETURN, field, false, KeyAction::Dialog},
        {"Enter in the board box", WM_KEYDOWN, VK_RETURN, idBoard, false, KeyAction::Dialog},
        {"Enter in the network box", WM_KEYDOWN, VK_RETURN, idLAN, false, KeyAction::Dialog},
        {"Enter in the log box", WM_KEYDOWN, VK_RETURN, field, true, KeyAction::Dialog},
        {"Enter with no focus", WM_KEYDOWN, VK_RETURN, 0, false, KeyAction::Dialog},
        {"Enter released on Flash", 0x0101, VK_RETURN, idFlash, false, KeyAction::Dialog},
        {"character Enter on Flash", 0x0102, VK_RETURN, idFlash, false, KeyAction::Dialog},
        {"F on Flash", WM_KEYDOWN, 'F', idFlash, false, KeyAction::Dialog},
        {"Tab in a field", WM_KEYDOWN, VK_TAB, field, false, KeyAction::Dialog},
        {"Tab on Flash", WM_KEYDOWN, VK_TAB, idFlash, false, KeyAction::Dialog},
        {"Tab in the log box", WM_KEYDOWN, VK_TAB, field, true, KeyAction::NextControl},
    };
    // keyAction gets plain values rather than window handles, which lets every combination of key
    // and focus be tried without creating a control.
    for (const Case& c : cases)
        EXPECT_EQ(keyAction(c.msg, c.key, c.focusedId, c.inLogBox), c.action) << c.name;
}
