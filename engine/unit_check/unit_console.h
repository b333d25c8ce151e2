// The unit's serial console as the flasher reads it right after an upload:
// raw port bytes cut into text lines, and the boot report the firmware
// prints on them (its banner, its Device Key, then the setup portal's
// network or the outcome of joining the main unit). Plain functions, shared
// by the worker's unit check and the virtual unit's tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Cuts the bytes of a console into lines. LF ends a line and CR is dropped.
// Bytes that are not text (control bytes, invalid UTF-8: what a 115200-baud
// port makes of the ESP8266 ROM's 74880-baud boot lines) are left out; a
// line made mostly of them is noise and not given at all, nor is an empty
// one. A line longer than maxLine bytes is given in pieces of maxLine.
class ConsoleLines {
public:
    explicit ConsoleLines(size_t maxLine = 4096) : maxLine_(maxLine) {}

    // The lines that the bytes complete, in order.
    std::vector<std::string> feed(std::string_view bytes);
    // What waits without a line end, as a last line (when reading stops).
    std::vector<std::string> finish();

private:
    void endLine(std::vector<std::string>& out);

    size_t maxLine_;
    std::string raw_;
};

// The text of one raw console line: valid UTF-8 without control bytes (a
// tab stays). Sets *noise when fewer than half of the line's bytes are text.
std::string consoleText(std::string_view raw, bool* noise = nullptr);

// What the latest boot of the unit reported. Each banner starts a new boot
// and forgets the one before.
enum class UnitOutcome {
    None,         // nothing after the key (yet)
    SetupPortal,  // the setup access point is up
    Paired,       // the main unit paired it
    NotPaired,    // the network is up, the main unit did not pair it
    NoNetwork,    // the main network could not be joined
};

struct UnitReport {
    size_t lines = 0;           // text lines seen, before the banner too
    bool banner = false;        // "Korva Tally Box Firmware ..."
    std::string deviceKey;      // "Device Key: ..." (the latest)
    std::string setupNetwork;   // "Connect to WiFi: ..."
    std::string setupAddress;   // "Open: ..." after it
    std::string address;        // "LAN IP: ..." or "Main WiFi IP: ..."
    UnitOutcome outcome = UnitOutcome::None;
    bool pairedKeyShown = false;  // the key line that follows "Detected/paired"
};

// Takes one console line (as ConsoleLines gives it) into the report.
void takeConsoleLine(UnitReport& report, std::string_view line);

// The boot report is whole: banner, key and an outcome (for the portal, its
// network and address both).
bool bootReportComplete(const UnitReport& report);

// The final status message of a flash whose upload succeeded, from what the
// unit printed within `seconds`:
//   "Flash complete. Setup: join WiFi <network> and open <address>"
//   "Flash complete. Device Key: <key>" (paired, or no outcome yet)
//   "Flash complete; the main unit has not paired it yet. Device Key: <key>"
//   "Flash complete; the unit cannot reach the main network yet. Device Key: <key>"
//   "Flash complete, but the unit printed nothing in <seconds> s: check its power and the board type"
//   "Flash complete, but the unit did not report its Device Key in <seconds> s: check the board type"
// The key stands last: the window shows only the latest message.
std::string unitCheckMessage(const UnitReport& report, int seconds);
