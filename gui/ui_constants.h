// The front end's own constants: window class and title, application
// messages, control identifiers, the monitor's timer, the style sets of the
// form, and the registry key of the serial ports.
#pragma once

#include <cstdint>

#include "gui/win_constants.h"
#include "tally_version.h"

inline constexpr const char* kWindowClassName = "KorvaTallyboxFlasher" TALLY_VERSION_DIGITS "Compact";
inline constexpr const char* kWindowTitle = "Korva Tally Box Flash Tool v" TALLY_VERSION " LAN";
inline constexpr int kWindowWidth = 595;   // outer size, frame and caption included
inline constexpr int kWindowHeight = 590;
// The port box's open list, at 96 DPI: as wide as a line such as
// "COM12 — Silicon Labs CP210x USB to UART Bridge (10C4:EA60)".
inline constexpr int kPortListWidth = 400;

// Posted to the main window; handled on the window thread.
inline constexpr uint32_t WM_APP_DETECT_DONE = 0x8001;       // port detection finished
inline constexpr uint32_t WM_APP_FLASH_START_OK = 0x8002;    // the worker process was started
inline constexpr uint32_t WM_APP_FLASH_START_FAIL = 0x8003;  // starting it failed
inline constexpr uint32_t WM_APP_BOARD_CHANGED = 0x8004;     // board selection changed
inline constexpr uint32_t WM_APP_LAN_CHANGED = 0x8005;       // network selection changed
inline constexpr uint32_t WM_APP_BATCH_PORTS = 0x8006;       // a look at the ports for the next unit is done
inline constexpr uint32_t WM_APP_CANCEL_SENT = 0x8007;       // the cancel request is written (or could not be)

inline constexpr uint16_t idBoard = 101;
inline constexpr uint16_t idLAN = 102;
inline constexpr uint16_t idFlash = 201;
inline constexpr uint16_t idExit = 202;
inline constexpr uint16_t idDetect = 203;
inline constexpr uint16_t idCancel = 204;  // Cancel, and Stop while a batch waits for its next unit
inline constexpr uint16_t idBatch = 205;   // the check box "Next unit starts when plugged in"
inline constexpr uint16_t idRecord = 206;  // Open record

inline constexpr uintptr_t timerWorker = 1;
inline constexpr uint32_t kMonitorIntervalMs = 1500;
// Between units of a batch: a look at the ports about once a second.
inline constexpr uintptr_t timerBatch = 2;
inline constexpr uint32_t kBatchLookIntervalMs = 1000;

// Style sets of the form's controls.
inline constexpr uint32_t kTextStyle = WS_CHILD | WS_VISIBLE;
inline constexpr uint32_t kPortBoxStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN;
inline constexpr uint32_t kListBoxStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
inline constexpr uint32_t kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
inline constexpr uint32_t kCheckBoxStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
inline constexpr uint32_t kFieldStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// The log box is a tab stop too, so that its text can be reached and copied
// from the keyboard.
inline constexpr uint32_t kLogStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;

// The serial ports Windows knows, read-only from the local-machine hive.
inline constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
inline constexpr uintptr_t hkeyLocalMachine = 0x80000002;
inline constexpr uint32_t keyRead = 0x20019;
inline constexpr long errorNoMoreItems = 259;
// A value whose name or data is longer than its buffer: skipped.
inline constexpr long errorMoreData = ERROR_MORE_DATA;
