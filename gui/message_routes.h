// Which action the main window's procedure takes for a message: the message
// table of the window, kept apart from the Windows calls that carry it out.
#pragma once

#include <cstdint>

// Bits 16 to 31 of v: a WM_COMMAND's notification code.
inline uint16_t hiword(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
inline uint16_t loword(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

enum class WindowAction {
    Default,            // DefWindowProcW decides
    Destroyed,          // stop the monitor's timer, end the message loop
    PostBoardChanged,   // board box selection changed: post WM_APP_BOARD_CHANGED
    PostLanChanged,     // network box selection changed: post WM_APP_LAN_CHANGED
    DetectPorts,        // Detect pressed
    Flash,              // Flash pressed
    Exit,               // Exit pressed, or the window's close box, Alt+F4: closes, asking first while a job runs
    Cancel,             // Cancel pressed (Stop while a batch waits)
    BatchToggled,       // the check box "Next unit starts when plugged in" clicked
    OpenRecord,         // Open record pressed
    PollWorker,         // a tick of the monitor's timer
    BatchLook,          // a tick of the batch's timer: look at the ports
    BatchPorts,         // WM_APP_BATCH_PORTS
    CancelSent,         // WM_APP_CANCEL_SENT
    StaticColors,       // WM_CTLCOLORSTATIC: the verdict's colour
    DetectDone,         // WM_APP_DETECT_DONE
    FlashStartOk,       // WM_APP_FLASH_START_OK
    FlashStartFailed,   // WM_APP_FLASH_START_FAIL
    BoardChanged,       // WM_APP_BOARD_CHANGED: board defaults, W5500 group
    LanChanged,         // WM_APP_LAN_CHANGED: W5500 group
    DpiChanged,         // WM_DPICHANGED: the suggested rectangle, font and layout for the new DPI
};

WindowAction windowAction(uint32_t msg, uintptr_t wParam);

// What the message loop does with a message before the dialog-style keyboard
// handling sees it. Enter on a focused button presses that button; the
// dialog handling alone would send the window IDOK instead, which no control
// answers to. Enter anywhere else presses nothing.
enum class KeyAction {
    Dialog,              // IsDialogMessageW, then the usual translate and dispatch
    PressFocusedButton,  // the command of the button that has the focus
    ClickFocusedBox,     // a click on the check box that has the focus (it ticks itself)
    NextControl,         // the focus to the next (with Shift the previous) control
};
// focusedId: the control identifier of the window that has the focus (0
// when it has none). inLogBox: the focus is in the log box, a multi-line
// field, which asks for every key, Tab included: without help Tab would
// never leave it.
KeyAction keyAction(uint32_t msg, uintptr_t wParam, int focusedId, bool inLogBox);
