#include "state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace vunit {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

std::string macText(const std::array<uint8_t, 6>& mac) {
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

UnitState newUnitState() {
    UnitState s;
    s.flash.fill(0xFF);
    std::random_device random;
    s.mac = {0xA4, 0xCF, 0x12, 0, 0, 0};
    for (size_t i = 3; i < 6; i++) s.mac[i] = static_cast<uint8_t>(random());
    return s;
}

namespace {

template <typename Bytes>
std::string hexText(const Bytes& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        text.push_back(hex[b >> 4]);
        text.push_back(hex[b & 15]);
    }
    return text;
}

// The bytes of a text of hexadecimal digits; what is wrong with it, or "".
std::string bytesOf(const std::string& text, std::vector<uint8_t>& out) {
    if (text.size() % 2 != 0) return "an odd number of hexadecimal digits";
    out.resize(text.size() / 2);
    for (size_t i = 0; i < out.size(); i++) {
        int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return "a character that is not a hexadecimal digit";
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return "";
}

// The object j[member] of hexadecimal texts, each handed to take with its
// name (take says what is wrong with it, or ""); what is wrong, naming the
// member ("sector \"510\" is not a text"), or "" when all went well or
// there is no such member.
std::string hexMembers(const nlohmann::json& j, const char* member, const char* singular,
                       const std::function<std::string(const std::string&, std::vector<uint8_t>&)>& take) {
    auto found = j.find(member);
    if (found == j.end()) return "";
    if (!found->is_object()) return std::string("\"") + member + "\" is not an object";
    for (const auto& [name, text] : found->items()) {
        std::vector<uint8_t> bytes;
        std::string wrong = !text.is_string() ? "is not a text" : bytesOf(text.get<std::string>(), bytes);
        if (!wrong.empty() && wrong.rfind("is", 0) != 0) wrong = "holds " + wrong;
        if (wrong.empty()) wrong = take(name, bytes);
        if (!wrong.empty()) return std::string(singular) + " \"" + name + "\" " + wrong;
    }
    return "";
}

} // namespace

std::string encodeUnitState(const UnitState& state) {
    nlohmann::ordered_json j;
    j["mac"] = macText(state.mac);
    j["flash"] = hexText(state.flash);
    if (!state.sectors.empty()) {
        nlohmann::ordered_json sectors = nlohmann::ordered_json::object();
        for (const auto& [number, bytes] : state.sectors) sectors[std::to_string(number)] = hexText(bytes);
        j["sectors"] = sectors;
    }
    if (!state.blobs.empty()) {
        nlohmann::ordered_json blobs = nlohmann::ordered_json::object();
        for (const auto& [name, bytes] : state.blobs) blobs[name] = hexText(bytes);
        j["blobs"] = blobs;
    }
    return j.dump() + "\n";
}

Result<UnitState> decodeUnitState(const std::string& text) {
    Result<UnitState> r;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        r.err = Error("not a JSON object");
        return r;
    }
    auto mac = j.find("mac");
    if (mac == j.end() || !mac->is_string()) {
        r.err = Error("no \"mac\" text");
        return r;
    }
    const std::string& m = mac->get_ref<const std::string&>();
    bool macOk = m.size() == 17;
    for (size_t i = 0; macOk && i < 6; i++) {
        int hi = hexDigit(m[3 * i]), lo = hexDigit(m[3 * i + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && m[3 * i + 2] != ':')) macOk = false;
        else r.value.mac[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    if (!macOk) {
        r.err = Error("\"mac\" is not six hexadecimal bytes separated by colons");
        return r;
    }
    auto flash = j.find("flash");
    if (flash == j.end() || !flash->is_string()) {
        r.err = Error("no \"flash\" text");
        return r;
    }
    const std::string& f = flash->get_ref<const std::string&>();
    if (f.size() != 2 * kFlashBytes) {
        r.err = Error("\"flash\" holds " + std::to_string(f.size()) + " hexadecimal digits, not " +
                      std::to_string(2 * kFlashBytes));
        return r;
    }
    for (size_t i = 0; i < kFlashBytes; i++) {
        int hi = hexDigit(f[2 * i]), lo = hexDigit(f[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            r.err = Error("\"flash\" holds a character that is not a hexadecimal digit");
            return r;
        }
        r.value.flash[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    std::string wrong = hexMembers(j, "sectors", "sector", [&](const std::string& number, std::vector<uint8_t>& bytes) {
        bool numbered = !number.empty() && number.size() <= 7 && number.find_first_not_of("0123456789") == std::string::npos;
        if (!numbered) return std::string("is not a sector number");
        if (bytes.size() != kSectorBytes) return "is not " + std::to_string(kSectorBytes) + " bytes";
        r.value.sectors[static_cast<uint32_t>(std::stoul(number))] = std::move(bytes);
        return std::string();
    });
    if (wrong.empty()) {
        wrong = hexMembers(j, "blobs", "blob", [&](const std::string& name, std::vector<uint8_t>& bytes) {
            if (bytes.size() > kBlobBytesMax) return "is longer than " + std::to_string(kBlobBytesMax) + " bytes";
            r.value.blobs[name] = std::move(bytes);
            return std::string();
        });
    }
    if (!wrong.empty()) r.err = Error(wrong);
    return r;
}

Error saveUnitState(const std::string& path, const UnitState& state) {
    std::string text = encodeUnitState(state);
    std::string temp = path + ".new";
    // Readable by its owner only: the image holds the WiFi password and the
    // API key, as the board's flash does.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Error(systemError("create", temp));
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Error e(systemError("write", temp));
            ::close(fd);
            ::unlink(temp.c_str());
            return e;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        Error e(systemError("write", temp));
        ::unlink(temp.c_str());
        return e;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        Error e(systemError("replace", path));
        ::unlink(temp.c_str());
        return e;
    }
    return Error();
}

Result<UnitState> openUnitState(const std::string& path) {
    Result<UnitState> r;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (errno != ENOENT) {
            r.err = Error(systemError("open", path));
            return r;
        }
        r.value = newUnitState();
        r.err = saveUnitState(path, r.value);
        return r;
    }
    // A state file is a few kB (its settings image and two sectors);
    // anything far larger is not one.
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 262144) text.append(buf, n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        r.err = Error("read " + path + ": read error");
        return r;
    }
    r = decodeUnitState(text);
    if (r.err) r.err = Error::wrap("state file " + path + ": ", r.err);
    return r;
}

} // namespace vunit
