#include "gui/com_detect.h"

#include "common/background_task.h"
#include "gui/com_ports.h"
#include "gui/controls.h"
#include "gui/ui_constants.h"
#include "platform/win_text.h"

// Written by the detection task just before it posts WM_APP_DETECT_DONE,
// read by the window thread while handling that message. Detect stays
// disabled while a task runs, so only one writes it at a time.
static std::vector<std::string> detectedPorts;

void startDetectCOM() {
    setText(statusLbl, "Detecting COM...");
    setText(logBox, "Detecting COM ports in background...");
    disableButton(detectBtn);
    Error err = startBackgroundTask([] {
        detectedPorts = listCOMPorts();
        procPostMessageW(mainHwnd, WM_APP_DETECT_DONE, 0, 0);
    });
    if (err) {
        // No task, no ports read: the detection ends with its fallback list.
        detectedPorts.clear();
        procPostMessageW(mainHwnd, WM_APP_DETECT_DONE, 0, 0);
    }
}

std::vector<std::string> listCOMPorts() {
    HKEY key = nullptr;
    if (procRegOpenKeyExW(reinterpret_cast<HKEY>(hkeyLocalMachine), utf16p(kSerialCommKey).get(), 0, keyRead,
                          &key) != 0)
        return sortedPortList({});  // "COM3" alone

    std::vector<std::string> found;
    for (DWORD index = 0;; ++index) {
        wchar_t name[260] = {};
        wchar_t data[260] = {};
        DWORD nameLen = 260;         // units
        DWORD dataLen = sizeof data;  // bytes
        LONG rc = procRegEnumValueW(key, index, name, &nameLen, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                                    &dataLen);
        if (rc == errorNoMoreItems) break;
        // A value too long for its buffer, or unreadable: skip it.
        if (rc != 0) continue;
        // Up to the first NUL; data that fills the buffer may have none.
        std::wstring text(data, wcsnlen(data, 260));
        std::string port = portNameFromValue(narrow(text));
        if (!port.empty()) found.push_back(port);
    }
    procRegCloseKey(key);
    return sortedPortList(found);
}

void applyDetectedCOM() {
    HWND port = control("port");
    std::string before = getText(port);
    comboReset(port);
    std::vector<std::string> ports = detectedPorts.empty() ? sortedPortList({}) : detectedPorts;
    for (const std::string& p : ports) comboAdd(port, p);
    setText(port, portTextAfterDetection(before, ports));
    setText(statusLbl, "COM detected");
    setText(logBox, "COM ports detected. Select port then click Flash.");
    enableButton(detectBtn);
}
