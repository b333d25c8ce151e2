/*
 * Turns the job and status records into JSON text and back, and writes those files and the log
 * header. Both encoders go through JsonObjectWriter, and both decoders through parseLenient(),
 * which reports bad syntax as a discarded value, not an exception. The decoders differ in
 * strictness: a job that does not fit is refused with an error, while a status falls back to empty
 * fields.
 */
#include "launcher/job_files.h"

#include <nlohmann/json.hpp>

#include "launcher/json_form.h"
#include "platform/fs.h"

using nlohmann::json;

// Drives both the encoder and the decoder, so a row here is all a new text member needs to travel
// both ways. The array size must grow with it, here and in the header; with too few rows the last
// key would be a null pointer.
const std::array<FlashConfigField, 17> kFlashConfigFields = {{
    {"port", &FlashConfig::Port},
    {"board", &FlashConfig::Board},
    {"lan", &FlashConfig::LAN},
    {"relay_pin", &FlashConfig::RelayPin},
    {"coin_pin", &FlashConfig::CoinPin},
    {"setup_pin", &FlashConfig::SetupPin},
    {"insert_led_pin", &FlashConfig::InsertLedPin},
    {"power_led_pin", &FlashConfig::PowerLedPin},
    {"bill_pin", &FlashConfig::BillPin},
    {"lan_cs_pin", &FlashConfig::LanCSPin},
    {"lan_sck_pin", &FlashConfig::LanSCKPin},
    {"lan_miso_pin", &FlashConfig::LanMISOPin},
    {"lan_mosi_pin", &FlashConfig::LanMOSIPin},
    {"lan_rst_pin", &FlashConfig::LanRSTPin},
    {"work_dir", &FlashConfig::WorkDir},
    {"log_path", &FlashConfig::LogPath},
    {"status_path", &FlashConfig::StatusPath},
}};

namespace {

// Parses without exceptions. Bytes that are not valid UTF-8 read as U+FFFD,
// as the writer would have stored them.
json parseLenient(std::string_view text) {
    // The parser rejects text with invalid UTF-8, so without the replacement one stray byte would
    // lose the whole record.
    return json::parse(toValidUtf8(text), nullptr, /*allow_exceptions=*/false);
}

// A JSON integer that fits a signed 64-bit value.
bool readInt64(const json& v, int64_t& out) {
    // is_number_integer() is also true for unsigned values, and the parser stores 5 as unsigned
    // and -5 as signed, hence the two branches.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<int64_t>();
        return true;
    }
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        // 9223372036854775807 still fits; one more is refused instead of wrapping to a negative
        // number.
        if (u > static_cast<uint64_t>(INT64_MAX)) return false;
        out = static_cast<int64_t>(u);
        return true;
    }
    return false;
}

}  // namespace

std::string encodeFlashConfig(const FlashConfig& cfg) {
    JsonObjectWriter w;
    for (const FlashConfigField& f : kFlashConfigFields) w.addString(f.key, cfg.*f.member);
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
    for (const FlashConfigField& f : kFlashConfigFields) {
        auto it = doc.find(f.key);
        if (it == doc.end() || it->is_null()) continue;
        if (!it->is_string()) {
            // Members earlier in the table are already filled in by now, so r.value is only
            // meaningful when err is empty.
            r.err = Error(std::string("job file: member \"") + f.key + "\" is not a string");
            return r;
        }
        r.value.*f.member = it->get<std::string>();
    }
    return r;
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
    if (auto it = doc.find("state"); it != doc.end() && it->is_string()) st.State = it->get<std::string>();
    if (auto it = doc.find("message"); it != doc.end() && it->is_string()) st.Message = it->get<std::string>();
    if (auto it = doc.find("exit_code"); it != doc.end()) {
        int64_t code;
        // A fraction, a text or a number out of range leaves the exit code at 0.
        if (readInt64(*it, code)) st.ExitCode = code;
    }
    return st;
}

void writeStatus(const std::string& path, const std::string& state, const std::string& msg, int64_t code) {
    WorkerStatus st{state, msg, code};
    (void)writeFile(path, encodeWorkerStatus(st), 0644);
}

WorkerStatus readStatus(const std::string& path) {
    Result<std::string> text = readFile(path);
    if (text.err) return WorkerStatus{};
    return decodeWorkerStatus(text.value);
}

Error writeJobFile(const std::string& path, const FlashConfig& cfg) {
    return writeFile(path, encodeFlashConfig(cfg), 0644);
}

Error writeLogHeader(const std::string& path) { return writeFile(path, kLogHeader, 0644); }
