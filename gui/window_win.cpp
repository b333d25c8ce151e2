#include "gui/front_end.h"

#include "gui/com_detect.h"
#include "gui/controls.h"
#include "gui/flash_job.h"
#include "gui/form.h"
#include "gui/message_routes.h"
#include "gui/ui_constants.h"
#include "platform/win_text.h"

// The main window's procedure. Messages sent while the window is being
// created arrive before mainHwnd is set; they all take the default branch.
static LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (windowAction(msg, wParam)) {
    case WindowAction::Default:
        return procDefWindowProcW(hwnd, msg, wParam, lParam);
    case WindowAction::Destroyed:
        procKillTimer(hwnd, timerWorker);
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
        procDestroyWindow(hwnd);
        break;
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
    }
    return 0;
}

void runFrontEnd() {
    hInstance = procGetModuleHandleW(nullptr);
    Utf16Arg className = utf16p(kWindowClassName);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className.get();
    // A class that cannot be registered shows as a window that cannot be
    // created.
    procRegisterClassExW(&wc);
    mainHwnd = procCreateWindowExW(0, className.get(), utf16p(kWindowTitle).get(), WS_OVERLAPPEDWINDOW,
                                   CW_USEDEFAULT, CW_USEDEFAULT, kWindowWidth, kWindowHeight, nullptr, nullptr,
                                   hInstance, nullptr);
    if (!mainHwnd) {
        // Without a window the message loop would wait for ever, unseen.
        msgBox("The main window cannot be opened: " + windowsErrorText(GetLastError()), kWindowTitle,
               MB_OK | MB_ICONERROR);
        return;
    }

    createControls(mainHwnd);
    setWindowIcon(mainHwnd);
    procShowWindow(mainHwnd, SW_SHOW);
    procUpdateWindow(mainHwnd);

    MSG msg{};
    // GetMessageW returns 0 for the quit message and -1 on failure.
    while (static_cast<int>(procGetMessageW(&msg, nullptr, 0, 0)) > 0) {
        procTranslateMessage(&msg);
        procDispatchMessageW(&msg);
    }
}
