#include "gui/station_window.h"

#include <memory>

#include "common/background_task.h"
#include "common/path.h"
#include "gui/controls.h"
#include "gui/flash_job.h"
#include "gui/form.h"
#include "gui/port_scan.h"
#include "gui/record_folder.h"
#include "gui/ui_constants.h"
#include "launcher/front_end_state.h"
#include "platform/fs.h"
#include "platform/win_text.h"

namespace {

// Window thread only.
Phase phase = Phase::Idle;
bool batchOn = false;
bool cancelAsked = false;
std::string jobPort;
Verdict shownVerdict = Verdict::None;
BatchCount count;
PortWatch watch;

// What a background task leaves for the window thread: it fills its own
// record, then posts its message; the window reads the record while
// handling that message (as Detect's does). A look at the ports runs only
// when none is under way.
std::shared_ptr<PortScan> batchScan;
bool lookRunning = false;
std::shared_ptr<Error> cancelWrite;

void applyButtons() {
    ButtonStates b = buttonStates(phase, cancelAsked);
    if (b.flash)
        enableButton(flashBtn);
    else
        disableButton(flashBtn);
    setText(cancelBtn, b.cancelText);
    if (b.cancel)
        enableButton(cancelBtn);
    else
        disableButton(cancelBtn);
}

void setPhase(Phase p) {
    phase = p;
    applyButtons();
}

// The looks go on while batch mode is on, jobs or not, so that a unit
// plugged in during a job is seen (and goes next).
void startLooking() {
    watch.start();
    procSetTimer(mainHwnd, timerBatch, kBatchLookIntervalMs, nullptr);
    stationBatchLook();  // the first look learns which ports are there
}

void stopLooking() { procKillTimer(mainHwnd, timerBatch); }

void showVerdict(Verdict v, const std::string& line) {
    shownVerdict = v;
    setText(control("verdict"), verdictText(v));
    setText(control("verdictUnit"), line);
}

bool batchBoxTicked() { return send(control("batch"), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void startWaiting() {
    setPhase(Phase::Waiting);
    setText(statusLbl, "Waiting for the next unit...");
    setText(logBox, "Plug in the next unit: its job starts on the port that appears.");
}

void stopBatch() {
    batchOn = false;
    stopLooking();
    if (phase == Phase::Waiting) {
        setPhase(Phase::Idle);
        setText(statusLbl, "Batch stopped");
    }
}

void sendCancelRequest() {
    auto outcome = std::make_shared<Error>();
    cancelWrite = outcome;
    const std::string path = frontEndWorkspace.cancelPath;
    HWND window = mainHwnd;
    Error err = startBackgroundTask([outcome, path, window] {
        *outcome = writeFile(path, "cancel\n", 0644);
        procPostMessageW(window, WM_APP_CANCEL_SENT, 0, 0);
    });
    if (err) {
        *outcome = err;
        stationCancelSent();
    }
}

}  // namespace

Phase stationPhase() { return phase; }

void stationJobStarting(const std::string& port) {
    jobPort = port;
    cancelAsked = false;
    setPhase(Phase::Starting);
}

void stationJobRunning(const std::string& port) {
    jobPort = port;
    setPhase(Phase::Running);
}

void stationJobEnded(const std::string& statusLine, const std::string& finalText) {
    const Verdict v = verdictOf(statusLine);
    showVerdict(v, unitLine(jobPort, v == Verdict::Passed ? deviceKeyIn(finalText) : ""));
    cancelAsked = false;
    if (batchOn) {
        countVerdict(count, v);
        setText(control("batchCount"), batchCountText(count));
        // The verdict stays on the status line until the next unit comes.
        setPhase(Phase::Waiting);
        return;
    }
    setPhase(Phase::Idle);
}

void stationCancel() {
    if (phase == Phase::Waiting) {
        // Stop: no next unit.
        send(control("batch"), BM_SETCHECK, BST_UNCHECKED, 0);
        stopBatch();
        return;
    }
    if (phase != Phase::Running || cancelAsked) return;
    cancelAsked = true;
    applyButtons();
    setText(statusLbl, "Cancelling...");
    sendCancelRequest();
}

void stationCancelSent() {
    Error err = cancelWrite ? *cancelWrite : Error();
    if (!err || phase != Phase::Running) return;
    cancelAsked = false;
    applyButtons();
    setText(statusLbl, "Cancel failed");
    setText(logBox, "Cannot ask the flash worker to stop:\r\n" + err.text());
}

void stationKeepCancelRequest() {
    if (phase == Phase::Running && cancelAsked && !pathExists(frontEndWorkspace.cancelPath)) sendCancelRequest();
}

void stationBatchToggled() {
    if (!batchBoxTicked()) {
        stopBatch();
        return;
    }
    if (batchOn) return;
    batchOn = true;
    count = BatchCount{};
    setText(control("batchCount"), batchCountText(count));
    startLooking();
    if (phase == Phase::Idle) startWaiting();
}

void stationBatchLook() {
    if (!batchOn || lookRunning) return;
    auto scan = std::make_shared<PortScan>();
    batchScan = scan;
    HWND window = mainHwnd;
    lookRunning = true;
    if (startBackgroundTask([scan, window] {
            *scan = scanPorts();
            procPostMessageW(window, WM_APP_BATCH_PORTS, 0, 0);
        }))
        lookRunning = false;  // no thread now; the next tick tries again
}

void stationBatchPorts() {
    lookRunning = false;
    if (!batchOn || !batchScan) return;
    watch.look(batchScan->ports);
    // Nothing starts while a job runs: its port waits.
    if (phase != Phase::Waiting) return;
    std::optional<std::string> port = watch.next();
    if (!port) return;
    setPortText(*port);
    startFlash();
}

void stationClose(HWND hwnd) {
    if (closeNeedsAsking(phase) && !askYesNo(closeQuestion(jobPort), "Flash running")) return;
    procDestroyWindow(hwnd);
}

HBRUSH stationStaticColors(HDC dc, HWND c) {
    if (c != control("verdict")) return nullptr;
    COLORREF colour = procGetSysColor(COLOR_WINDOWTEXT);
    if (shownVerdict == Verdict::Passed) colour = RGB(0, 128, 0);
    if (shownVerdict == Verdict::Failed) colour = RGB(192, 0, 0);
    if (shownVerdict == Verdict::Cancelled) colour = RGB(96, 96, 96);
    procSetTextColor(dc, colour);
    procSetBkColor(dc, procGetSysColor(COLOR_BTNFACE));
    return procGetSysColorBrush(COLOR_BTNFACE);
}

void setStationFonts(MessageFonts& fonts, unsigned dpi) {
    if (HFONT f = fonts.forDpi(dpi, FontRole::Verdict)) send(control("verdict"), WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
    if (HFONT f = fonts.forDpi(dpi, FontRole::Count)) send(control("batchCount"), WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
}

void openRecordFolder() {
    wchar_t windows[MAX_PATH + 1] = {};
    UINT n = procGetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) {
        setText(logBox, "Cannot open the flash record's folder: the Windows folder is not known");
        return;
    }
    // Explorer by its full path: a bare name would be looked for in the
    // working folder first.
    const std::string explorer = narrow(std::wstring(windows, n)) + "\\explorer.exe";
    const std::string& record = frontEndWorkspace.recordPath;
    const std::string args = explorerArgs(record, pathExists(record));
    HINSTANCE r = procShellExecuteW(mainHwnd, L"open", utf16p(explorer).get(), utf16p(args).get(), nullptr,
                                    SW_SHOWNORMAL);
    // ShellExecute's result is an error code up to 32.
    if (reinterpret_cast<INT_PTR>(r) <= 32)
        setText(logBox, "Cannot open the flash record's folder " + parentPath(record) + " (error " +
                            std::to_string(reinterpret_cast<INT_PTR>(r)) + ")");
}
