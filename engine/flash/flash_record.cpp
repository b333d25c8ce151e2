/*
 * Turns the facts of a finished job into one CSV row and adds it to the flash record. Two column
 * tables, with the pin columns between them, drive both the header and the rows through line(), so
 * names and values stay aligned. addRecordRow tries the record first, together with any rows still
 * waiting, and falls back to the pending file when the record takes none.
 */
#include "engine/flash/flash_record.h"

#include <cstdio>
#include <cstdlib>

#include "common/path.h"
#include "engine/firmware/pin_table.h"
#include "engine/toolchain/cancel.h"
#include "platform/fs.h"

namespace {

// The error's text is the reason, then, after a line break, its hint.
std::string reasonOf(const Error& err) {
    if (!err) return "";
    const std::string& text = err.text();
    // Without a line break find gives npos, and substr then returns the whole text.
    return text.substr(0, text.find("\r\n"));
}

std::string hintOf(const Error& err) {
    if (!err) return "";
    const size_t at = err.text().find("\r\n");
    // Only the first line break divides the text; later ones stay in the hint. The 2 skips the CR
    // and LF.
    return at == std::string::npos ? "" : err.text().substr(at + 2);
}

std::string unitReport(const FlashOutcome& o) {
    if (!o.unitChecked) return "";
    switch (o.unit.outcome) {
    case UnitOutcome::SetupPortal: return "setup portal";
    case UnitOutcome::Paired: return "paired";
    case UnitOutcome::NotPaired: return "not paired yet";
    case UnitOutcome::NoNetwork: return "main network not reachable";
    case UnitOutcome::None: break;
    }
    // Reached only for UnitOutcome::None: the unit named no state, so the row says how much was
    // heard from it, from a key down to no line at all.
    if (!o.unit.deviceKey.empty()) return "key only";
    return o.unit.lines == 0 ? "nothing read" : "no Device Key";
}

std::string result(const RecordFacts& f) {
    if (!f.result) return "passed";
    // A cancel is an error too, so it must be tested before the failure text is chosen.
    if (isCancelled(f.result)) return "cancelled";
    return f.outcome.step.empty() ? "failed" : "failed at " + f.outcome.step;
}

std::string notes(const RecordFacts& f) {
    if (!f.outcome.upload.secondUpload) return "";
    // The job's result stands in for the second upload's, so a step added after the upload could
    // make this text misleading.
    return f.result ? "a second upload at 115200 baud failed too" : "passed on a second upload at 115200 baud";
}

// The columns around the pins, in their order, each with its value.
struct Column {
    const char* name;
    // A plain function pointer: the lambdas in the tables can capture nothing and take all they
    // need from RecordFacts.
    std::string (*value)(const RecordFacts&);
};
const Column kHeadColumns[] = {
    {"time", [](const RecordFacts& f) { return isoLocalTime(f.time); }},
    {"pc", [](const RecordFacts& f) { return f.pc; }},
    {"port", [](const RecordFacts& f) { return f.job.port; }},
    {"board", [](const RecordFacts& f) { return std::string(boardFacts(f.job.board).modelName); }},
    {"network", [](const RecordFacts& f) { return std::string(networkFacts(f.job.network).formText); }},
};
// A job that ended early leaves the later parts of its outcome at their defaults. The device key
// is also held back unless the unit was checked.
const Column kTailColumns[] = {
    {"firmware_digest", [](const RecordFacts& f) { return f.outcome.digest; }},
    {"tool_version", [](const RecordFacts& f) { return f.versions.tool; }},
    {"core_version", [](const RecordFacts& f) { return f.versions.core; }},
    {"library_version", [](const RecordFacts& f) { return f.versions.library; }},
    {"chip", [](const RecordFacts& f) { return f.outcome.upload.chip.chip; }},
    {"mac", [](const RecordFacts& f) { return f.outcome.upload.chip.mac; }},
    {"flash_size", [](const RecordFacts& f) { return f.outcome.upload.chip.flashSize; }},
    {"unit_report", [](const RecordFacts& f) { return unitReport(f.outcome); }},
    {"device_key", [](const RecordFacts& f) { return f.outcome.unitChecked ? f.outcome.unit.deviceKey : ""; }},
    {"result", result},
    {"reason", [](const RecordFacts& f) { return reasonOf(f.result); }},
    {"hint", [](const RecordFacts& f) { return hintOf(f.result); }},
    {"notes", notes},
};

// The columns' texts, the pins' between the two groups (a W5500 pin only
// for a W5500 build: a WiFi build has none).
template <typename HeadFn, typename PinFn>
std::string line(HeadFn column, PinFn pin) {
    std::string out;
    auto add = [&](const std::string& field) {
        // The comma depends on out having text, so the first column must never be empty, or its
        // separator would be lost and the row would shift left. The time column meets this, as
        // name and as value.
        if (!out.empty()) out += ',';
        out += csvField(field);
    };
    for (const Column& c : kHeadColumns) add(column(c));
    for (size_t i = 0; i < kPinFieldCount; ++i) add(pin(i));
    for (const Column& c : kTailColumns) add(column(c));
    return out + "\r\n";
}

}  // namespace

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // Doubles a quote inside the field: 5" pipe becomes "5"" pipe".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string isoLocalTime(const LocalTime& t) {
    // The sign is printed on its own, because an offset of -30 minutes has 0 whole hours and would
    // lose it. For -210 the result is -03:30.
    const int offset = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return buf;
}

std::string recordHeader() {
    return line([](const Column& c) { return std::string(c.name); },
                [](size_t i) { return std::string(kPinTable[i].jobKey); });
}

std::string recordRow(const RecordFacts& facts) {
    return line([&](const Column& c) { return c.value(facts); },
                [&](size_t i) {
                    // Index i must mean the same pin in kPinTable, pinFieldAt and job.pins. An
                    // unused pin still yields an empty field, which keeps the columns in place.
                    const bool used = isUnitPin(pinFieldAt(i)) || facts.job.network == Network::W5500;
                    return used ? facts.job.pins[i] : std::string();
                });
}

std::string pendingRecordPath(const Workspace& ws) { return joinPath({ws.dir, "flash_record_pending.csv"}); }

RecordWritten addRecordRow(const Workspace& ws, const std::string& row, AppendFile append) {
    RecordWritten r;
    const std::string pendingPath = pendingRecordPath(ws);
    const std::string waiting = pathExists(pendingPath) ? readFile(pendingPath).value : "";
    // Waiting rows and the new one go in a single append, oldest first. Each row already ends in
    // CR LF, so joining the texts is enough.
    FileWrite w = append(ws.recordPath, recordHeader(), waiting + row, 0644);
    if (!w.err) {
        // With nothing waiting there is nothing to clear. Otherwise the pending file is removed
        // or, if that fails, overwritten with nothing; an empty file counts as no waiting rows
        // next time.
        if (waiting.empty()) return r;
        // Moved: they must not come in a second time.
        if (removeFile(pendingPath) && replaceWhole(pendingPath, "", 0644).err)
            r.note = "The rows that waited are in the flash record now, but " + pendingPath +
                     " could not be emptied: they may come in twice";
        else
            r.note = "The rows that waited in " + pendingPath + " are in the flash record now";
        return r;
    }
    // The record takes no row now: this one waits with the others.
    FileWrite side = append(pendingPath, "", row, 0644);
    // The pending file was given no header, since its content is later copied as it stands behind
    // the record's own. Only when this append fails too is the row lost and an error returned.
    if (side.err) {
        r.err = Error("this job's row could be written neither to the flash record (" + w.err.text() + ") nor beside it (" +
                      side.err.text() + ")");
        return r;
    }
    r.note = (w.locked ? std::string("The flash record is open in another program")
                       : "The flash record could not be written (" + w.err.text() + ")") +
             ": this job's row waits in " + pendingPath + " for the next job";
    return r;
}
