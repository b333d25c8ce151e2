#include "gui/com_detect.h"

#include <memory>

#include "common/background_task.h"
#include "gui/com_ports.h"
#include "gui/controls.h"
#include "gui/ui_constants.h"
#include "platform/win_text.h"

// The list of the last detection. The task fills it and then posts
// WM_APP_DETECT_DONE; the window thread reads it only while handling that
// message. Detect stays disabled while a task runs, so only one fills it at
// a time. The task holds the list jointly with the window thread and touches
// nothing else of the program, so a task still running when the window is
// gone and the program ends writes only into its own list.
static std::shared_ptr<std::vector<std::string>> detectedPorts;

void startDetectCOM() {
    setText(statusLbl, "Detecting COM...");
    setText(logBox, "Detecting COM ports in background...");
    disableButton(detectBtn);
    auto ports = std::make_shared<std::vector<std::string>>();
    detectedPorts = ports;
    HWND window = mainHwnd;
    Error err = startBackgroundTask([ports, window] {
        *ports = listCOMPorts();
        procPostMessageW(window, WM_APP_DETECT_DONE, 0, 0);
    });
    // No task, no ports read: the detection ends with its fallback list.
    if (err) procPostMessageW(mainHwnd, WM_APP_DETECT_DONE, 0, 0);
}

std::vector<std::string> listCOMPorts() {
    HKEY key = nullptr;
    if (procRegOpenKeyExW(reinterpret_cast<HKEY>(hkeyLocalMachine), utf16p(kSerialCommKey).get(), 0, keyRead,
                          &key) != 0)
        return sortedPortList({});  // "COM3" alone

    std::vector<std::string> found;
    bool more = true;
    for (DWORD index = 0; more; ++index) {
        wchar_t name[260] = {};
        wchar_t data[260] = {};
        DWORD nameLen = 260;          // units
        DWORD dataLen = sizeof data;  // bytes
        LONG rc = procRegEnumValueW(key, index, name, &nameLen, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                                    &dataLen);
        switch (registryStep(rc)) {
        case RegistryStep::Stop:
            more = false;
            break;
        case RegistryStep::Skip:
            break;
        case RegistryStep::Take: {
            // Up to the first NUL; data that fills the buffer may have none.
            std::wstring text(data, wcsnlen(data, 260));
            std::string port = portNameFromValue(narrow(text));
            if (!port.empty()) found.push_back(port);
            break;
        }
        }
    }
    procRegCloseKey(key);
    return sortedPortList(found);
}

void applyDetectedCOM() {
    HWND port = control("port");
    std::string before = getText(port);
    comboReset(port);
    std::vector<std::string> ports =
        !detectedPorts || detectedPorts->empty() ? sortedPortList({}) : *detectedPorts;
    detectedPorts.reset();
    for (const std::string& p : ports) comboAdd(port, p);
    setText(port, portTextAfterDetection(before, ports));
    setText(statusLbl, "COM detected");
    setText(logBox, "COM ports detected. Select port then click Flash.");
    enableButton(detectBtn);
}
