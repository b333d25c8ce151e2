/*
 * Plays the server side of one HTTP exchange per connection. onData tries to parse the bytes
 * received so far and does nothing until a whole request is there; it then records the request,
 * picks an answer and hands it to send, which schedules the bytes on the session. The built-in
 * behaviour keeps its state between requests: registering adds the key pair that status and pulse
 * calls must present, and accepted pulse calls add to the counts.
 */
#include "main_unit.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "fake_board.h"

namespace bench {
namespace {

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// A complete request in bytes (head and Content-Length body), or nothing yet.
std::optional<MainUnitRequest> parse(const std::string& bytes) {
    size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) return std::nullopt;
    MainUnitRequest r;
    size_t lineEnd = bytes.find("\r\n");
    std::string requestLine = bytes.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' ');
    size_t sp2 = requestLine.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
    r.method = requestLine.substr(0, sp1);
    // For "GET /a HTTP/1.1" sp1 is 3 and sp2 is 6, so two characters from index 4 give "/a".
    // Without a second space the count wraps to a huge value and substr takes the rest of the
    // line.
    if (sp1 != std::string::npos) r.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    if (sp2 != std::string::npos) r.version = requestLine.substr(sp2 + 1);
    size_t at = lineEnd + 2;
    // headEnd + 2 is where the blank line starts, so the last header is still read; a request
    // without headers skips the loop.
    while (at < headEnd + 2) {
        size_t end = bytes.find("\r\n", at);
        std::string line = bytes.substr(at, end - at);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            if (!value.empty() && value[0] == ' ') value.erase(0, 1);
            r.headers.emplace_back(line.substr(0, colon), value);
        }
        at = end + 2;
    }
    // A missing header reads as "" and gives 0, so such a request is complete at its blank line.
    size_t length = static_cast<size_t>(std::strtoul(r.header("Content-Length").c_str(), nullptr, 10));
    if (bytes.size() < headEnd + 4 + length) return std::nullopt;
    r.body = bytes.substr(headEnd + 4, length);
    r.raw = bytes.substr(0, headEnd + 4 + length);
    r.form = web::decodeForm(r.body);
    return r;
}

} // namespace

bool MainUnitRequest::has(const std::string& name) const {
    for (const auto& f : form)
        if (f.first == name) return true;
    return false;
}

// An empty field and an absent one both give ""; has() tells them apart. Of repeated names the
// first counts.
std::string MainUnitRequest::field(const std::string& name) const {
    for (const auto& f : form)
        if (f.first == name) return f.second;
    return "";
}

std::vector<std::string> MainUnitRequest::fieldNames() const {
    std::vector<std::string> names;
    for (const auto& f : form) names.push_back(f.first);
    return names;
}

std::string MainUnitRequest::header(const std::string& name) const {
    for (const auto& h : headers)
        if (lower(h.first) == lower(name)) return h.second;
    return "";
}

MainUnit::MainUnit(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {
    fake::listen(host_, port_, this);
}

MainUnit::~MainUnit() { fake::unlisten(this); }

std::vector<MainUnitRequest> MainUnit::requestsTo(const std::string& path) const {
    std::vector<MainUnitRequest> out;
    for (const auto& r : requests_)
        if (r.path == path) out.push_back(r);
    return out;
}

std::vector<int> MainUnit::pulsesReceived() const { return pulses_; }

int MainUnit::pulsesCounted() const {
    int sum = 0;
    for (int n : pulses_) sum += n;
    return sum;
}

Answer MainUnit::json(int status, const std::string& body) {
    Answer a;
    a.status = status;
    a.body = body;
    return a;
}

std::string MainUnit::response(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

void MainUnit::onData(fake::TcpSession& session) {
    if (session.serverState != 0) return;  // answered already
    std::optional<MainUnitRequest> request = parse(session.received);
    if (!request) return;
    // Set before answering, so further data on this session is ignored even when the answer leaves
    // it open.
    session.serverState = 1;
    request->link = session.link;
    request->atMs = fake::now();
    // Recorded before the hooks run, so a hook that looks at requests() already finds this one.
    requests_.push_back(*request);

    std::optional<Answer> answer;
    // An answer from respond skips behave altogether: nothing is paired or counted.
    if (respond) answer = respond(*request);
    if (!answer) {
        answer = behave(*request);
        // behave has already changed the state here, so a pulse call turned into a 500 still
        // counts, and its resend is seen as a duplicate.
        if (spoil) answer = spoil(*request, *answer);
    }
    send(session, *answer);
}

Answer MainUnit::behave(const MainUnitRequest& r) {
    const std::string deviceKey = r.field("device_key");
    auto known = [&] {
        return std::find(paired_.begin(), paired_.end(), std::make_pair(deviceKey, r.field("api_key"))) !=
               paired_.end();
    };
    const std::string refused = "{\"ok\":false,\"error\":\"not paired\"}";

    if (r.path == "/tally-box/api/register") {
        // A token that is present decides alone, even an empty one: newDeviceDetection does not
        // rescue a wrong token.
        bool allowed = r.has("pairing_token") ? r.field("pairing_token") == pairingKey : newDeviceDetection;
        if (deviceKey.empty() || !allowed) return json(403, "{\"ok\":false,\"error\":\"pairing refused\"}");
        std::string issued = deviceKeyToIssue.empty() ? deviceKey : deviceKeyToIssue;
        // Pairs are only added, so keys issued earlier stay valid until forgetUnits().
        paired_.emplace_back(issued, apiKeyToIssue);
        return json(200, "{\"ok\":true,\"device_key\":\"" + issued + "\",\"api_key\":\"" + apiKeyToIssue + "\"}");
    }
    if (r.path == "/tally-box/api/status") {
        if (!known()) return json(403, refused);
        auto b = [](bool v) { return v ? "true" : "false"; };
        return json(200, std::string("{\"ok\":true,\"active\":") + b(flags.active) + ",\"allowed\":" +
                             b(flags.allowed) + ",\"relay_on\":" + b(flags.relayOn) + ",\"relay_test\":" +
                             b(flags.relayTest) + "}");
    }
    if (r.path == "/tally-box/api/pulse") {
        if (!known()) return json(403, refused);
        // Only the latest batch per device is remembered. Batches 7, 7, 8 count twice; another 7
        // after that counts again.
        if (knowsBatch && r.has("batch")) {
            auto last = std::find_if(lastBatch_.begin(), lastBatch_.end(),
                                     [&](const auto& b) { return b.first == deviceKey; });
            if (last != lastBatch_.end() && last->second == r.field("batch"))
                return json(200, "{\"ok\":true,\"duplicate\":true}");
            if (last == lastBatch_.end())
                lastBatch_.emplace_back(deviceKey, r.field("batch"));
            else
                last->second = r.field("batch");
        }
        // A missing or non-numeric count is stored as 0, so the call still shows in
        // pulsesReceived().
        pulses_.push_back(std::atoi(r.field("pulses").c_str()));
        return json(200, "{\"ok\":true}");
    }
    return json(404, "{\"ok\":false,\"error\":\"not found\"}");
}

void MainUnit::send(fake::TcpSession& session, const Answer& a) {
    std::string bytes = a.raw.empty() ? response(a.status, a.body) : a.raw;
    if (a.cutAfter < bytes.size()) bytes.resize(a.cutAfter);
    uint32_t at = a.delayMs;
    if (a.pieceBytes == 0) {
        session.send(bytes, at);
    } else {
        // The cut may have left fewer bytes than pieceFrom, and substr throws when it starts past
        // the end.
        size_t from = std::min(a.pieceFrom, bytes.size());
        session.send(bytes.substr(0, from), at);
        for (size_t i = from; i < bytes.size(); i += a.pieceBytes) {
            // Ten bytes with pieceFrom 4, pieceBytes 3, delay 100 and gap 50 go out as 4 at 100, 3
            // at 150 and 3 at 200. With pieceFrom 0 the first piece waits for no gap.
            if (i > 0) at += a.pieceGapMs;
            session.send(bytes.substr(i, a.pieceBytes), at);
        }
    }
    // By now at is the time of the last piece, so the close does not come before it.
    if (a.close) session.close(at);
}

} // namespace bench
