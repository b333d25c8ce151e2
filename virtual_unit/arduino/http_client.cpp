#include "http_client_class.h"

#include <Arduino.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Lines and chunks longer than this are read and dropped: a hostile server
// must not grow the client without bound.
constexpr size_t kMaxLine = 8192;
// What a board could hold of an answer's head and of its body. A board has a
// few tens of kB of heap; the cores give up (an error code, or the empty
// text from getString) when an answer does not fit. The host does the same,
// so that a server that never stops sending cannot hold or grow the unit.
constexpr size_t kMaxHead = 16384;
constexpr size_t kMaxBody = 65536;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
    return s.substr(b, e - b);
}

#if defined(ESP32)
const char* const kUserAgent = "ESP32HTTPClient";
#else
const char* const kUserAgent = "ESP8266HTTPClient";
#endif

} // namespace

#if defined(ESP32)
bool HTTPClient::begin(WiFiClient& client, String url) {
#else
bool HTTPClient::begin(WiFiClient& client, const String& url) {
#endif
    end();
    const std::string& u = url.bytes();
    size_t scheme = u.find("://");
    if (scheme == std::string::npos) return false;
    std::string protocol = lower(u.substr(0, scheme));
    if (protocol != "http" && protocol != "https") return false;
    port_ = protocol == "https" ? 443 : 80;

    std::string rest = u.substr(scheme + 3);
    size_t slash = rest.find('/');
    std::string host = rest.substr(0, slash);
    uri_ = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t at = host.find('@');  // user:password@ is not sent
    if (at != std::string::npos) host = host.substr(at + 1);
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        port_ = static_cast<uint16_t>(std::atol(host.c_str() + colon + 1));
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    host_ = host;
    client_ = &client;
    wifi_ = &client;
    return true;
}

void HTTPClient::end() {
    if (client_) client_->stop();
    client_ = nullptr;
    wifi_ = nullptr;
    for (auto& h : collected_) h.second.clear();
    headers_.clear();
    code_ = 0;
    size_ = -1;
    chunked_ = false;
}

void HTTPClient::addHeader(const String& name, const String& value, bool first, bool replace) {
    std::string n = name.bytes();
    if (replace) {
        for (auto& h : headers_) {
            if (lower(h.first) == lower(n)) {
                h.second = value.bytes();
                return;
            }
        }
    }
    if (first)
        headers_.insert(headers_.begin(), {n, value.bytes()});
    else
        headers_.push_back({n, value.bytes()});
}

int HTTPClient::POST(const String& payload) {
    return POST(reinterpret_cast<const uint8_t*>(payload.c_str()), payload.length());
}

int HTTPClient::POST(const uint8_t* payload, size_t size) {
    // Without begin() the cores' connect() fails: the same -1 as a refused
    // connection.
    if (!client_ || !client_->connect(host_.c_str(), port_)) return code_ = HTTPC_ERROR_CONNECTION_REFUSED;

    std::string head = "POST " + uri_ + " HTTP/1.1\r\nHost: " + host_;
    if (port_ != 80 && port_ != 443) head += ":" + std::to_string(port_);
    head += "\r\nUser-Agent: ";
    head += kUserAgent;
    head += "\r\nConnection: close\r\nAccept-Encoding: identity;q=1,chunked;q=0.1,*;q=0\r\n";
    for (const auto& h : headers_) head += h.first + ": " + h.second + "\r\n";
    head += "Content-Length: " + std::to_string(size) + "\r\n\r\n";

    if (client_->write(reinterpret_cast<const uint8_t*>(head.data()), head.size()) != head.size())
        return code_ = HTTPC_ERROR_SEND_HEADER_FAILED;
    if (size > 0 && client_->write(payload, size) != size) return code_ = HTTPC_ERROR_SEND_PAYLOAD_FAILED;
    return code_ = readHeaders();
}

HTTPClient::Line HTTPClient::readLine(std::string& line, size_t& budget) {
    line.clear();
    uint32_t last = millis();
    for (;;) {
        if (client_->available() > 0) {
            int c = client_->read();
            if (c < 0) continue;
            last = millis();
            if (budget == 0) return Line::TooLong;
            budget--;
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return Line::Read;
            }
            if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
            continue;
        }
        if (!client_->connected()) return Line::Closed;
        if (static_cast<uint32_t>(millis() - last) > timeoutMs_) return Line::TimedOut;
        delay(1);
    }
}

bool HTTPClient::connected() { return client_ && (client_->available() > 0 || client_->connected()); }

// As both cores' handleHeaderResponse: a connection that is gone by the time
// the request has been written is -4, one that goes while the head is read
// -5. The wait restarts with every line, and within a line with every byte
// (the stream's readStringUntil), so a server that sends its head a byte at
// a time holds the caller for as long as it likes; -11 comes only after
// timeoutMs without a byte. A line cut off by the stream's timeout is taken
// as it is, as the cores take it.
int HTTPClient::readHeaders() {
    size_ = -1;
    chunked_ = false;
    for (auto& h : collected_) h.second.clear();
    if (!connected()) return HTTPC_ERROR_NOT_CONNECTED;
    int code = 0;
    bool statusLine = true;
    size_t budget = kMaxHead;
    std::string line;
    uint32_t lastData = millis();
    while (connected()) {
        if (client_->available() <= 0) {
            if (static_cast<uint32_t>(millis() - lastData) > timeoutMs_) return HTTPC_ERROR_READ_TIMEOUT;
#if defined(ESP32)
            delay(10);
#else
            delay(1);  // the core's delay(0), a yield; here a millisecond, so a waiting unit does not spin
#endif
            continue;
        }
        Line r = readLine(line, budget);
        lastData = millis();
        if (r == Line::TooLong) return HTTPC_ERROR_TOO_LESS_RAM;
        if (statusLine) {
            statusLine = false;
            if (line.rfind("HTTP/1.", 0) == 0 && line.size() > 9) {
                // A status of more digits than an int holds is no HTTP status.
                long status = std::strtol(line.c_str() + 9, nullptr, 10);
                code = status > 0 && status <= 999 ? static_cast<int>(status) : 0;
            }
            continue;
        }
        if (line.empty() && r == Line::Read) return code > 0 ? code : HTTPC_ERROR_NO_HTTP_SERVER;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = lower(trimmed(line.substr(0, colon)));
        std::string value = trimmed(line.substr(colon + 1));
        for (auto& h : collected_)
            if (h.first == name) h.second = value;
        if (name == "content-length") {
            long n = std::strtol(value.c_str(), nullptr, 10);
            size_ = n < 0 ? -1 : (n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n));
        } else if (name == "transfer-encoding" && lower(value) == "chunked") {
            chunked_ = true;
        }
    }
    return HTTPC_ERROR_CONNECTION_LOST;
}

String HTTPClient::getString() {
    if (!client_ || code_ <= 0) return String();
    if (size_ > static_cast<int>(kMaxBody)) return String();
    std::string body;
    uint32_t last = millis();
    // Appends up to want bytes (or everything until close when want < 0);
    // false when the connection closed or went quiet first.
    auto take = [&](long want) {
        uint8_t buf[256];
        while (want != 0) {
            int n = client_->available();
            if (n > 0) {
                size_t ask = want < 0 ? sizeof buf : static_cast<size_t>(std::min<long>(want, sizeof buf));
                int got = client_->read(buf, ask);
                if (got <= 0) continue;
                body.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(got));
                if (body.size() > kMaxBody) return false;
                if (want > 0) want -= got;
                last = millis();
                continue;
            }
            if (!client_->connected()) return want < 0;
            if (static_cast<uint32_t>(millis() - last) > timeoutMs_) return false;
            delay(1);
        }
        return true;
    };

    if (chunked_) {
        std::string line;
        size_t budget = kMaxHead;  // for the chunk-size lines together
        for (;;) {
            if (readLine(line, budget) != Line::Read) break;
            unsigned long n = std::strtoul(line.c_str(), nullptr, 16);
            if (n == 0) break;
            if (n > kMaxBody) return String();
            if (!take(static_cast<long>(n))) break;
            if (readLine(line, budget) != Line::Read) break;  // the CR LF after the chunk
        }
    } else {
        take(size_ >= 0 ? size_ : -1);
    }
    if (body.size() > kMaxBody) return String();
    return String::fromBytes(body);
}

void HTTPClient::collectHeaders(const char* headerKeys[], const size_t headerKeysCount) {
    collected_.clear();
    for (size_t i = 0; i < headerKeysCount; i++) collected_.push_back({lower(headerKeys[i]), ""});
}

String HTTPClient::header(const char* name) {
    for (const auto& h : collected_)
        if (h.first == lower(name)) return String::fromBytes(h.second);
    return String();
}

String HTTPClient::errorToString(int error) {
    switch (error) {
    case HTTPC_ERROR_CONNECTION_REFUSED: return "connection refused";
    case HTTPC_ERROR_SEND_HEADER_FAILED: return "send header failed";
    case HTTPC_ERROR_SEND_PAYLOAD_FAILED: return "send payload failed";
    case HTTPC_ERROR_NOT_CONNECTED: return "not connected";
    case HTTPC_ERROR_CONNECTION_LOST: return "connection lost";
    case HTTPC_ERROR_NO_STREAM: return "no stream";
    case HTTPC_ERROR_NO_HTTP_SERVER: return "no HTTP server";
    case HTTPC_ERROR_TOO_LESS_RAM: return "too less ram";
    case HTTPC_ERROR_ENCODING: return "Transfer-Encoding not supported";
    case HTTPC_ERROR_STREAM_WRITE: return "Stream write error";
    case HTTPC_ERROR_READ_TIMEOUT: return "read Timeout";
    default: return String();
    }
}
