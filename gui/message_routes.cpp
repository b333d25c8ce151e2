#include "gui/message_routes.h"

#include "gui/ui_constants.h"

static WindowAction commandAction(uintptr_t wParam) {
    uint16_t id = loword(wParam);
    uint16_t code = hiword(wParam);
    switch (id) {
    case idBoard:
        return code == CBN_SELCHANGE ? WindowAction::PostBoardChanged : WindowAction::Default;
    case idLAN:
        return code == CBN_SELCHANGE ? WindowAction::PostLanChanged : WindowAction::Default;
    // The buttons act whatever their notification code.
    case idDetect:
        return WindowAction::DetectPorts;
    case idFlash:
        return WindowAction::Flash;
    case idExit:
        return WindowAction::Exit;
    case idCancel:
        return WindowAction::Cancel;
    case idRecord:
        return WindowAction::OpenRecord;
    // The box ticks itself; only its clicks are news.
    case idBatch:
        return code == BN_CLICKED ? WindowAction::BatchToggled : WindowAction::Default;
    default:
        return WindowAction::Default;
    }
}

WindowAction windowAction(uint32_t msg, uintptr_t wParam) {
    switch (msg) {
    case WM_DESTROY:
        return WindowAction::Destroyed;
    case WM_COMMAND:
        return commandAction(wParam);
    case WM_CLOSE:
        return WindowAction::Exit;
    case WM_TIMER:
        if (wParam == timerWorker) return WindowAction::PollWorker;
        return wParam == timerBatch ? WindowAction::BatchLook : WindowAction::Default;
    case WM_APP_BATCH_PORTS:
        return WindowAction::BatchPorts;
    case WM_APP_CANCEL_SENT:
        return WindowAction::CancelSent;
    case WM_CTLCOLORSTATIC:
        return WindowAction::StaticColors;
    case WM_APP_DETECT_DONE:
        return WindowAction::DetectDone;
    case WM_APP_FLASH_START_OK:
        return WindowAction::FlashStartOk;
    case WM_APP_FLASH_START_FAIL:
        return WindowAction::FlashStartFailed;
    case WM_APP_BOARD_CHANGED:
        return WindowAction::BoardChanged;
    case WM_APP_LAN_CHANGED:
        return WindowAction::LanChanged;
    case WM_DPICHANGED:
        return WindowAction::DpiChanged;
    default:
        return WindowAction::Default;
    }
}

KeyAction keyAction(uint32_t msg, uintptr_t wParam, int focusedId, bool inLogBox) {
    if (msg != WM_KEYDOWN) return KeyAction::Dialog;
    if (wParam == VK_TAB) return inLogBox ? KeyAction::NextControl : KeyAction::Dialog;
    if (wParam != VK_RETURN) return KeyAction::Dialog;
    switch (focusedId) {
    case idDetect:
    case idFlash:
    case idExit:
    case idCancel:
    case idRecord:
        return KeyAction::PressFocusedButton;
    case idBatch:
        return KeyAction::ClickFocusedBox;
    default:
        return KeyAction::Dialog;
    }
}
