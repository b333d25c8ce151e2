/*
 * Turns the raw bytes of a serial console into text lines and folds them one by one into a
 * UnitReport, from which the closing message is worded. Bytes gather in ConsoleLines until a line
 * end or the length limit, go through consoleText and come out as strings for takeConsoleLine.
 * bootReportComplete judges from that report whether reading can stop, and unitCheckMessage picks
 * its words from it. The order of the lines matters: a banner empties the report, and some lines
 * count only after another.
 */
#include "engine/unit_check/unit_console.h"

namespace {

// Length of the valid UTF-8 sequence at s[i] of two to four bytes, or 0.
size_t utf8Length(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so none of
    // them is a lead byte here. min is the smallest code point that needs n bytes.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07, min = 0x10000;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; k++) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each further byte adds six bits: C3 A9 starts with 3 and ends as (3 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Some sequences have the right shape and are still invalid: E0 80 80 gives 0, below min
    // 0x800, and ED A0 80 gives the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

std::string after(std::string_view line, std::string_view head) { return std::string(line.substr(head.size())); }

}  // namespace

std::string consoleText(std::string_view raw, bool* noise) {
    std::string text;
    size_t kept = 0;
    for (size_t i = 0; i < raw.size();) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
            text.push_back(static_cast<char>(c));
            kept++;
            i++;
        } else if (size_t n = utf8Length(raw, i); n > 0) {
            text.append(raw.substr(i, n));
            kept += n;
            i += n;
        } else {
            // Only one byte is skipped, so a valid sequence that starts right after a bad byte is
            // still found.
            i++;
        }
    }
    // kept counts bytes, not characters. Of 10 bytes, 5 kept is still text and 4 is noise. An
    // empty line is not noise (0 < 0), so endLine tests for empty text as well.
    if (noise) *noise = kept * 2 < raw.size();
    return text;
}

void ConsoleLines::endLine(std::vector<std::string>& out) {
    bool noise = false;
    std::string text = consoleText(raw_, &noise);
    raw_.clear();
    if (!noise && !text.empty()) out.push_back(std::move(text));
}

// raw_ holds the unfinished line between calls, so a read may end anywhere in a line, even inside
// a UTF-8 sequence.
std::vector<std::string> ConsoleLines::feed(std::string_view bytes) {
    std::vector<std::string> out;
    for (char c : bytes) {
        if (c == '\n') {
            endLine(out);
        } else if (c != '\r') {
            raw_.push_back(c);
            // An LF right after a full piece finds raw_ empty, and endLine then adds nothing.
            if (raw_.size() >= maxLine_) endLine(out);
        }
    }
    return out;
}

std::vector<std::string> ConsoleLines::finish() {
    std::vector<std::string> out;
    if (!raw_.empty()) endLine(out);
    return out;
}

void takeConsoleLine(UnitReport& r, std::string_view line) {
    r.lines++;
    if (startsWith(line, "Korva Tally Box Firmware ")) {
        const size_t lines = r.lines;
        r = UnitReport{};
        r.lines = lines;
        r.banner = true;
    } else if (startsWith(line, "Device Key: ")) {
        r.deviceKey = after(line, "Device Key: ");
        // Only a key line after the pairing line counts: key, paired, key sets the flag at the
        // second key.
        if (r.outcome == UnitOutcome::Paired) r.pairedKeyShown = true;
    } else if (startsWith(line, "Connect to WiFi: ")) {
        r.setupNetwork = after(line, "Connect to WiFi: ");
        // An address from an earlier portal must not stand beside the new network; the report is
        // incomplete again until the next "Open: " line.
        r.setupAddress.clear();
        r.outcome = UnitOutcome::SetupPortal;
    } else if (startsWith(line, "Open: ") && r.outcome == UnitOutcome::SetupPortal) {
        r.setupAddress = after(line, "Open: ");
    } else if (startsWith(line, "LAN IP: ")) {
        r.address = after(line, "LAN IP: ");
    } else if (startsWith(line, "Main WiFi IP: ")) {
        r.address = after(line, "Main WiFi IP: ");
    } else if (startsWith(line, "Detected/paired by Korva.")) {
        r.outcome = UnitOutcome::Paired;
        r.pairedKeyShown = false;
    } else if (startsWith(line, "Register/detect failed.")) {
        r.outcome = UnitOutcome::NotPaired;
    } else if (startsWith(line, "Main vendo network is not reachable yet.")) {
        r.outcome = UnitOutcome::NoNetwork;
    }
}

bool bootReportComplete(const UnitReport& r) {
    if (!r.banner || r.deviceKey.empty()) return false;
    switch (r.outcome) {
        case UnitOutcome::None: return false;
        case UnitOutcome::SetupPortal: return !r.setupAddress.empty();
        // The main unit may hand out a new key: it follows the news.
        case UnitOutcome::Paired: return r.pairedKeyShown;
        case UnitOutcome::NotPaired:
        case UnitOutcome::NoNetwork: return true;
    }
    return false;
}

std::string unitCheckMessage(const UnitReport& r, int seconds) {
    const std::string within = std::to_string(seconds) + " s";
    // The portal comes before the key: its message leaves a known key out, and goes without the
    // address if none was read.
    if (r.outcome == UnitOutcome::SetupPortal && !r.setupNetwork.empty()) {
        std::string m = "Flash complete. Setup: join WiFi " + r.setupNetwork;
        if (!r.setupAddress.empty()) m += " and open " + r.setupAddress;
        return m;
    }
    if (!r.deviceKey.empty()) {
        const std::string key = "Device Key: " + r.deviceKey;
        if (r.outcome == UnitOutcome::NotPaired) return "Flash complete; the main unit has not paired it yet. " + key;
        if (r.outcome == UnitOutcome::NoNetwork)
            return "Flash complete; the unit cannot reach the main network yet. " + key;
        return "Flash complete. " + key;
    }
    if (r.lines == 0) return "Flash complete, but the unit printed nothing in " + within + ": check its power and the board type";
    return "Flash complete, but the unit did not report its Device Key in " + within + ": check the board type";
}
