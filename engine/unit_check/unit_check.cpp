#include "engine/unit_check/unit_check.h"

#include <algorithm>
#include <chrono>

#include "engine/unit_check/unit_console.h"
#include "platform/serial.h"

namespace {

std::string unreadable(const Error& err) {
    return "Flash complete (the unit's console could not be read: " + err.text() + ")";
}

}  // namespace

std::string checkUnit(const std::string& port, int seconds, const LogSink& log, UnitReport* reportOut) {
    SerialPort serial;
    if (Error err = serial.open(port)) {
        log("Unit check: " + err.text());
        return unreadable(err);
    }
    // A pseudo-terminal, or Wine's driver on one, has no lines to set: the
    // board may have restarted already after the upload, so read anyway.
    if (Error err = serial.resetBoard()) log("Unit check: the board was not restarted (" + err.text() + "); reading anyway");

    using Clock = std::chrono::steady_clock;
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
    bool complete = false;
    while (!complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        Result<std::string> got = serial.read(static_cast<int>(std::min<long long>(left, 250)));
        if (got.err) {
            readErr = got.err;
            log("Unit check: " + got.err.text());
            break;
        }
        complete = take(cut.feed(got.value));
    }
    serial.close();
    if (!complete) (void)take(cut.finish());
    if (reportOut) *reportOut = report;
    if (readErr && report.deviceKey.empty() && report.setupNetwork.empty()) return unreadable(readErr);
    return unitCheckMessage(report, seconds);
}
