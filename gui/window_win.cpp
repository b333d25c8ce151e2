#include "gui/front_end.h"

#include "gui/com_detect.h"
#include "gui/controls.h"
#include "gui/flash_job.h"
#include "gui/form.h"
#include "gui/message_font.h"
#include "gui/message_routes.h"
#include "gui/station_window.h"
#include "gui/ui_constants.h"
#include "launcher/front_end_state.h"
#include "platform/win_text.h"

// The controls' font for each DPI the window has shown at. Window thread
// only; deleted once the window and its controls are gone.
static MessageFonts messageFonts;

// The window moved to a screen of another DPI (or the screen's scaling
// changed): the window takes the rectangle Windows suggests, then the
// controls the font and places of the new DPI.
static void onDpiChanged(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    unsigned dpi = usableDpi(loword(wParam));
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    if (suggested)
        procSetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (HFONT font = messageFonts.forDpi(dpi)) setControlFont(font);
    setStationFonts(messageFonts, dpi);
    placeControls(dpi);
    sizePortList();
}

// The main window's procedure. Messages sent while the window is being
// created arrive before mainHwnd is set; they all take the default branch.
static LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (windowAction(msg, wParam)) {
    case WindowAction::Default:
        return procDefWindowProcW(hwnd, msg, wParam, lParam);
    case WindowAction::Destroyed:
        procKillTimer(hwnd, timerWorker);
        procKillTimer(hwnd, timerBatch);
        procPostQuitMessage(0);
        break;
    // A selection change is handled once this message is done, through the
    // window's own queue.
    case WindowAction::PostBoardChanged:
        procPostMessageW(mainHwnd, WM_APP_BOARD_CHANGED, 0, 0);
        break;
    case WindowAction::PostLanChanged:
        procPostMessageW(mainHwnd, WM_APP_LAN_CHANGED, 0, 0);
        break;
    case WindowAction::DetectPorts:
        startDetectCOM();
        break;
    case WindowAction::Flash:
        startFlash();
        break;
    case WindowAction::Exit:
        stationClose(hwnd);
        break;
    case WindowAction::Cancel:
        stationCancel();
        break;
    case WindowAction::BatchToggled:
        stationBatchToggled();
        break;
    case WindowAction::OpenRecord:
        openRecordFolder();
        break;
    case WindowAction::BatchLook:
        stationBatchLook();
        break;
    case WindowAction::BatchPorts:
        stationBatchPorts();
        break;
    case WindowAction::CancelSent:
        stationCancelSent();
        break;
    case WindowAction::StaticColors:
        if (HBRUSH brush = stationStaticColors(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        return procDefWindowProcW(hwnd, msg, wParam, lParam);
    case WindowAction::PollWorker:
        pollWorker();
        break;
    case WindowAction::DetectDone:
        applyDetectedCOM();
        break;
    case WindowAction::FlashStartOk:
        onFlashStartOk();
        break;
    case WindowAction::FlashStartFailed:
        onFlashStartFailed();
        break;
    case WindowAction::BoardChanged:
        setDefaultsForBoard();
        toggleLANPins();
        setText(statusLbl, "Board selected");
        break;
    case WindowAction::LanChanged:
        setPinsForNetwork();
        toggleLANPins();
        setText(statusLbl, "Network selected");
        break;
    case WindowAction::DpiChanged:
        onDpiChanged(hwnd, wParam, lParam);
        break;
    }
    return 0;
}

// Enter on a focused button presses it; everything else goes through the
// dialog-style keyboard handling (Tab and Shift+Tab through the controls,
// arrow keys in the drop-down boxes). True when the message is handled.
static bool handleKeyboard(MSG& msg) {
    if (msg.message == WM_KEYDOWN) {
        HWND focus = procGetFocus();
        int id = focus ? procGetDlgCtrlID(focus) : 0;
        switch (keyAction(msg.message, msg.wParam, id, focus && focus == logBox)) {
        case KeyAction::PressFocusedButton:
            // What a click on it sends.
            send(mainHwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(focus));
            return true;
        case KeyAction::ClickFocusedBox:
            send(focus, BM_CLICK, 0, 0);
            return true;
        case KeyAction::NextControl: {
            bool back = procGetKeyState(VK_SHIFT) < 0;
            if (HWND next = procGetNextDlgTabItem(mainHwnd, focus, back)) procSetFocus(next);
            return true;
        }
        case KeyAction::Dialog:
            break;
        }
    }
    return procIsDialogMessageW(mainHwnd, &msg) != 0;
}

// The outer size, frame and caption included, for dpi.
static SIZE windowSize(unsigned dpi) { return {scaleToDpi(kWindowWidth, dpi), scaleToDpi(kWindowHeight, dpi)}; }

void runFrontEnd() {
    hInstance = procGetModuleHandleW(nullptr);
    Utf16Arg className = utf16p(kWindowClassName);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = hInstance;
    // Without a class cursor the pointer would keep whatever shape it had
    // when it entered the window.
    wc.hCursor = procLoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className.get();
    // A class that cannot be registered shows as a window that cannot be
    // created.
    procRegisterClassExW(&wc);
    // Sized for the main screen first; a window that Windows opens on a
    // screen of another DPI is sized again below.
    unsigned startDpi = systemDpi();
    SIZE size = windowSize(startDpi);
    mainHwnd = procCreateWindowExW(0, className.get(), utf16p(kWindowTitle).get(), WS_OVERLAPPEDWINDOW,
                                   CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, hInstance,
                                   nullptr);
    if (!mainHwnd) {
        // Without a window the message loop would wait for ever, unseen.
        msgBox("The main window cannot be opened: " + windowsErrorText(GetLastError()), kWindowTitle,
               MB_OK | MB_ICONERROR);
        return;
    }

    unsigned dpi = windowDpi(mainHwnd);
    if (dpi != startDpi) {
        size = windowSize(dpi);
        procSetWindowPos(mainHwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    formDpi = dpi;
    createControls(mainHwnd);
    if (HFONT font = messageFonts.forDpi(dpi)) setControlFont(font);
    setStationFonts(messageFonts, dpi);
    placeDropDowns();
    setWindowIcon(mainHwnd);
    procShowWindow(mainHwnd, SW_SHOW);
    procUpdateWindow(mainHwnd);
    // The keyboard starts in the first field, as in a dialog.
    procSetFocus(control("port"));
    // A flash of this workspace still running (its window was closed): the
    // window follows it, once it shows.
    if (std::optional<JobLockHolder> running = jobLockHolder(frontEndWorkspace)) followRunningWorker(*running);

    MSG msg{};
    // GetMessageW returns 0 for the quit message and -1 on failure.
    while (static_cast<int>(procGetMessageW(&msg, nullptr, 0, 0)) > 0) {
        if (handleKeyboard(msg)) continue;
        procTranslateMessage(&msg);
        procDispatchMessageW(&msg);
    }
    // The window and its controls are gone: nothing uses the fonts now.
    messageFonts.release();
}
