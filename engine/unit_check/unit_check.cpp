#include "engine/unit_check/unit_check.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/unit_check/unit_console.h"
#include "platform/serial.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string unreadable(const Error& err) {
    return "Flash complete (the unit's console could not be read: " + err.text() + ")";
}

// Opens the port, and while the failure is one that may pass (the uploader
// has only just let go of the port), again every 100 ms until retryMs have
// passed. The last error, or none.
Error openPatiently(SerialPort& serial, const std::string& port, int retryMs) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(retryMs);
    for (;;) {
        Error err = serial.open(port);
        if (!err || !serial.openMayPass() || Clock::now() >= until) return err;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

std::string checkUnit(const std::string& port, int seconds, const LogSink& log, UnitReport* reportOut, int portRetryMs) {
    SerialPort serial;
    if (Error err = openPatiently(serial, port, portRetryMs)) {
        log("Unit check: " + err.text());
        return unreadable(err);
    }
    // A pseudo-terminal, or Wine's driver on one, has no lines to set: the
    // board may have restarted already after the upload, so read anyway.
    if (Error err = serial.resetBoard()) log("Unit check: the board was not restarted (" + err.text() + "); reading anyway");

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    ConsoleLines cut;
    UnitReport report;
    const auto take = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            log("unit: " + line);
            takeConsoleLine(report, line);
            if (bootReportComplete(report)) return true;
        }
        return false;
    };
    Error readErr;
    bool reopened = false, complete = false;
    while (!complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        Result<std::string> got = serial.read(static_cast<int>(std::min<long long>(left, 250)));
        if (got.err) {
            log("Unit check: " + got.err.text());
            // A port that fails once is opened once more: a USB adapter may
            // drop out for a moment as the board restarts.
            serial.close();
            if (reopened) {
                readErr = got.err;
                break;
            }
            reopened = true;
            if (Error err = openPatiently(serial, port, portRetryMs)) {
                log("Unit check: " + err.text());
                readErr = got.err;
                break;
            }
            log("Unit check: " + port + " is open again");
            continue;
        }
        complete = take(cut.feed(got.value));
    }
    serial.close();
    if (!complete) (void)take(cut.finish());
    if (reportOut) *reportOut = report;
    if (readErr && report.deviceKey.empty() && report.setupNetwork.empty()) return unreadable(readErr);
    return unitCheckMessage(report, seconds);
}
