// The window as a production station: what a job's end means for the
// verdict shown large and for the batch's count, when the next unit's job
// starts (the port watch), and which of Flash and Cancel (or Stop) the
// operator can press. Plain decisions; gui/station_win.cpp carries them out.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gui/detected_ports.h"

// The last unit's verdict, from the status line the job ended with.
enum class Verdict { None, Passed, Failed, Cancelled };
Verdict verdictOf(const std::string& finalStatusLine);
// "PASSED", "FAILED", "CANCELLED"; empty for None.
std::string verdictText(Verdict v);
// The Device Key a final message ends with ("... Device Key: 3F2A9C11");
// empty when it names none.
std::string deviceKeyIn(const std::string& message);
// The line under the verdict: "COM7 · Device Key: 3F2A9C11", or the port
// alone.
std::string unitLine(const std::string& port, const std::string& deviceKey);

// The count of one batch: it begins when "Next unit starts when plugged in"
// is ticked. A cancelled unit counts neither way.
struct BatchCount {
    int passed = 0;
    int failed = 0;
};
void countVerdict(BatchCount& count, Verdict v);
// "Passed 12 · Failed 1"
std::string batchCountText(const BatchCount& count);

// Finds the next unit: a port that appears, new or back after it went
// away, looked at about once a second for as long as batch mode is on. The
// first look after start() only learns which ports are there. A port that
// appears while a job runs waits its turn: next() gives it once the window
// is free, if it is still there. Bluetooth ports never count.
class PortWatch {
public:
    void start();
    // One look at the ports there now.
    void look(const std::vector<DetectedPort>& now);
    // The port to flash next, taken from those waiting (the first to appear
    // first, in the list's order when several came in one look).
    std::optional<std::string> next();

private:
    bool seen_ = false;
    std::set<std::string> present_;
    std::vector<std::string> waiting_;
};

// Where the window is with its jobs.
enum class Phase {
    Idle,      // no job; Flash starts one
    Starting,  // the start task runs
    Running,   // a worker's job is followed (one this window started or found running)
    Waiting,   // batch mode: between units, waiting for the next one's port
};
struct ButtonStates {
    bool flash = true;
    bool cancel = false;
    const char* cancelText = "Cancel";  // "Stop" ends a batch's wait
};
// cancelAsked: Cancel was pressed for the running job already.
ButtonStates buttonStates(Phase phase, bool cancelAsked);
// Whether closing the window is asked about first: a job is on its way.
bool closeNeedsAsking(Phase phase);
// The question asked then.
std::string closeQuestion(const std::string& port);
