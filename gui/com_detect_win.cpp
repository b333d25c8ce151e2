#include "gui/com_detect.h"

#include <memory>

#include "common/background_task.h"
#include "gui/com_ports.h"
#include "gui/controls.h"
#include "gui/form.h"
#include "gui/port_scan.h"
#include "gui/ui_constants.h"

// The scan of the last detection. The task fills it and then posts
// WM_APP_DETECT_DONE; the window thread reads it only while handling that
// message. Detect stays disabled while a task runs, so only one fills it at
// a time. The task holds the scan jointly with the window thread and touches
// nothing else of the program, so a task still running when the window is
// gone and the program ends writes only into its own scan.
static std::shared_ptr<PortScan> detected;

void startDetectCOM() {
    setText(statusLbl, "Detecting COM...");
    setText(logBox, "Detecting COM ports in background...");
    disableButton(detectBtn);
    auto scan = std::make_shared<PortScan>();
    detected = scan;
    HWND window = mainHwnd;
    Error err = startBackgroundTask([scan, window] {
        *scan = scanPorts();
        procPostMessageW(window, WM_APP_DETECT_DONE, 0, 0);
    });
    // No task, no ports read: the detection ends with its fallback list.
    if (err) procPostMessageW(mainHwnd, WM_APP_DETECT_DONE, 0, 0);
}

std::vector<std::string> listCOMPorts() { return sortedPortList(registryPortNames()); }

void applyDetectedCOM() {
    HWND port = control("port");
    const std::string before = getText(port);
    const PortScan scan = detected ? *detected : PortScan{};
    detected.reset();
    DetectOutcome out = detectOutcome(before, programPortText(), scan.ports, scan.usbDevices);
    comboReset(port);
    for (const std::string& item : out.items) comboAdd(port, item);
    if (out.portText == before)
        setText(port, before);  // emptied with the list: put back as it was
    else
        setPortText(out.portText);
    setText(statusLbl, "COM detected");
    std::string log = "COM ports detected. Select port then click Flash.";
    for (const std::string& hint : out.hints) log += "\r\n" + hint;
    setText(logBox, log);
    enableButton(detectBtn);
}
