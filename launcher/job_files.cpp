/*
 * Turns a flash job into JSON text and back, and does the same for the worker's status. A job
 * passes through a flat record of strings on its way to the file, and one walk over that record's
 * fields serves both encoding and decoding, so keys and order stay the same in both directions.
 * The readers differ in strictness: a malformed job file is an error, while malformed status text
 * just leaves the defaults.
 */
#include "launcher/job_files.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "launcher/json_form.h"
#include "platform/fs.h"

using nlohmann::json;

namespace {

// Parses without exceptions. Bytes that are not valid UTF-8 read as U+FFFD,
// as the writer would have stored them.
json parseLenient(std::string_view text) {
    // The bytes are repaired first because the parser rejects invalid UTF-8, and one stray byte
    // would lose the whole file. Text that still does not parse comes back as a discarded value,
    // so callers must test for that before using it.
    return json::parse(toValidUtf8(text), nullptr, /*allow_exceptions=*/false);
}

// A JSON integer that fits a signed 64-bit value.
bool readInt64(const json& v, int64_t& out) {
    // is_number_integer() is true for unsigned values as well, so the second test leaves those to
    // the range check below. The parser stores 5 as unsigned and -5 as signed.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<int64_t>();
        return true;
    }
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        // 9223372036854775807 passes; one more is refused, since the cast would turn it negative.
        if (u > static_cast<uint64_t>(INT64_MAX)) return false;
        out = static_cast<int64_t>(u);
        return true;
    }
    // Floats end here too, even whole ones such as 1.0.
    return false;
}

// The record's texts other than the pins, in file order around them.
struct TextField {
    const char* key;
    std::string FlashConfig::*member;
};
constexpr TextField kHeadFields[] = {
    {"port", &FlashConfig::Port},
    {"board", &FlashConfig::Board},
    {"lan", &FlashConfig::LAN},
};
constexpr TextField kTailFields[] = {
    {"work_dir", &FlashConfig::WorkDir},
    {"log_path", &FlashConfig::LogPath},
    {"status_path", &FlashConfig::StatusPath},
};

// Calls visit(key, text) for every member of the record in file order.
template <typename Cfg, typename Visit>
void forEachField(Cfg& cfg, Visit visit) {
    // Cfg is deduced as const when encoding and as non-const when decoding, so the same loops hand
    // out read-only or writable strings.
    for (const TextField& f : kHeadFields) visit(f.key, cfg.*f.member);
    // Pins pair with table rows by index alone: Pins[i] is stored under the key of row i.
    for (size_t i = 0; i < kPinFieldCount; ++i) visit(kPinTable[i].jobKey, cfg.Pins[i]);
    for (const TextField& f : kTailFields) visit(f.key, cfg.*f.member);
}

}  // namespace

std::string encodeFlashConfig(const FlashConfig& cfg) {
    JsonObjectWriter w;
    forEachField(cfg, [&](const char* key, const std::string& text) { w.addString(key, text); });
    return w.finish();
}

Result<FlashConfig> decodeFlashConfig(std::string_view text) {
    Result<FlashConfig> r;
    json doc = parseLenient(text);
    if (doc.is_discarded()) {
        r.err = Error("job file is not well-formed JSON");
        return r;
    }
    if (doc.is_null()) return r;
    if (!doc.is_object()) {
        r.err = Error("job file: top-level value is not an object");
        return r;
    }
    forEachField(r.value, [&](const char* key, std::string& field) {
        // The walk cannot be stopped from here, so after the first error the remaining visits do
        // nothing and that error is kept. Fields visited earlier are already filled, so the value
        // is only meaningful when err is empty.
        if (r.err) return;
        auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) return;
        if (!it->is_string()) {
            r.err = Error(std::string("job file: member \"") + key + "\" is not a string");
            return;
        }
        field = it->get<std::string>();
    });
    return r;
}

Result<FlashJob> jobFromConfig(const FlashConfig& cfg, const std::string& localAppData) {
    Result<FlashJob> r;
    // The board is checked before the network, so a record with both unknown reports only the
    // board.
    std::optional<Board> board = boardFromJobText(cfg.Board);
    if (!board) {
        r.err = Error("unknown board: '" + cfg.Board + "'");
        return r;
    }
    std::optional<Network> network = networkFromJobText(cfg.LAN);
    if (!network) {
        r.err = Error("unknown network: '" + cfg.LAN + "'");
        return r;
    }
    FlashJob& job = r.value;
    job.port = cfg.Port;
    job.board = *board;
    job.network = *network;
    job.pins = cfg.Pins;
    // This replaces the whole workspace, so the record's own status and log paths must be assigned
    // after it. They are taken as they stand, even when empty.
    job.workspace = workspaceAt(cfg.WorkDir, localAppData);
    job.workspace.statusFile = cfg.StatusPath;
    job.workspace.logFile = cfg.LogPath;
    return r;
}

FlashConfig configFromJob(const FlashJob& job) {
    FlashConfig cfg;
    cfg.Port = job.port;
    cfg.Board = boardFacts(job.board).jobText;
    cfg.LAN = networkFacts(job.network).jobText;
    cfg.Pins = job.pins;
    // Only these three workspace paths enter the record; jobFromConfig rebuilds the rest through
    // workspaceAt from work_dir and the reader's own localAppData.
    cfg.WorkDir = job.workspace.dir;
    cfg.LogPath = job.workspace.logFile;
    cfg.StatusPath = job.workspace.statusFile;
    return cfg;
}

std::string encodeWorkerStatus(const WorkerStatus& status) {
    JsonObjectWriter w;
    w.addString("state", status.State);
    w.addString("message", status.Message);
    w.addInteger("exit_code", status.ExitCode);
    return w.finish();
}

WorkerStatus decodeWorkerStatus(std::string_view text) {
    WorkerStatus st;
    json doc = parseLenient(text);
    if (doc.is_discarded() || !doc.is_object()) return st;
    // Each member is judged by itself, so a wrong type in one does not cost the others: a numeric
    // state with exit_code 3 gives an empty state and code 3.
    if (auto it = doc.find("state"); it != doc.end() && it->is_string()) st.State = it->get<std::string>();
    if (auto it = doc.find("message"); it != doc.end() && it->is_string()) st.Message = it->get<std::string>();
    if (auto it = doc.find("exit_code"); it != doc.end()) {
        // Left unset on purpose of order: readInt64 writes it only when it returns true, and it is
        // read only then.
        int64_t code;
        if (readInt64(*it, code)) st.ExitCode = code;
    }
    return st;
}

void writeStatus(const std::string& path, const std::string& state, const std::string& msg, int64_t code) {
    WorkerStatus st{state, msg, code};
    // Not waited for when held: the tool's line readers write the status,
    // and a reader that waits leaves the tool stalled on a full pipe.
    (void)writeFile(path, encodeWorkerStatus(st), 0644, std::chrono::milliseconds(0));
}

WorkerStatus readStatus(const std::string& path) {
    Result<std::string> text = readFile(path);
    // The read error is dropped, so a caller cannot tell a missing file from one that holds an
    // empty record.
    if (text.err) return WorkerStatus{};
    return decodeWorkerStatus(text.value);
}

StatusSink statusFileSink(const std::string& path) {
    // path is captured by value, so the sink does not depend on the caller's string staying alive.
    return [path](const std::string& state, const std::string& msg, int64_t code) { writeStatus(path, state, msg, code); };
}

Error writeJobFile(const FlashJob& job) {
    return writeFile(job.workspace.jobFile, encodeFlashConfig(configFromJob(job)), 0644);
}

Error writeLogHeader(const std::string& path) { return writeFile(path, kLogHeader, 0644); }
