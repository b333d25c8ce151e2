// A simulated main unit on the bench network: an HTTP server at host:port
// that records every request the Tally Box sends (path, headers, decoded form
// fields) and answers as a real main unit would (pairing, status flags,
// pulse counts), unless a test gives its own answer, which may also be slow,
// cut short, oversized or not HTTP at all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_network.h"

namespace bench {

struct MainUnitRequest {
    backend::Link link = backend::Link::Station;
    std::string method, path, version;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
    std::string body;
    std::vector<std::pair<std::string, std::string>> form;  // the body's fields, decoded, in order
    std::string raw;                                        // the request's bytes
    uint32_t atMs = 0;                                      // the unit's clock when it was complete

    bool has(const std::string& field) const;
    std::string field(const std::string& name) const;  // "" when absent
    std::vector<std::string> fieldNames() const;
    std::string header(const std::string& name) const;  // case-insensitive; "" when absent
};

struct Answer {
    int status = 200;
    std::string body;
    std::string raw;       // when set: these bytes exactly, instead of a response built from status and body
    uint32_t delayMs = 0;  // before the first byte
    size_t pieceFrom = 0;         // the bytes before this go at once (a head, say)...
    size_t pieceBytes = 0;        // 0: everything at once; else pieces of this size...
    uint32_t pieceGapMs = 0;      // ...each this long after the one before
    size_t cutAfter = std::string::npos;  // only the first bytes are sent
    bool close = true;            // close after the last byte; false: stay silent and open
};

class MainUnit : public fake::TcpServer {
public:
    explicit MainUnit(std::string host = "10.0.0.1", uint16_t port = 8080);
    ~MainUnit() override;
    MainUnit(const MainUnit&) = delete;
    MainUnit& operator=(const MainUnit&) = delete;

    // The main unit's own behaviour.
    bool newDeviceDetection = true;                  // pairs a unit that brings no pairing token
    std::string pairingKey = "admin-pairing-key";    // a pairing token that is accepted
    std::string apiKeyToIssue = "main-unit-api-key-0001";
    std::string deviceKeyToIssue;                    // empty: the unit keeps its own key
    struct Flags {
        bool active = false, allowed = false, relayOn = false, relayTest = false;
    } flags;

    // A pulse request whose batch is the one it counted last from that unit
    // is a resend: answered 200, not counted. False: it counts every
    // request, as a main unit that does not know the field.
    bool knowsBatch = true;

    // A test's own answer for a request; nothing means the behaviour above.
    std::function<std::optional<Answer>(const MainUnitRequest&)> respond;
    // Or the behaviour above (pairing, counting), with its answer changed
    // on the way out: late, a 500, dripping, cut off.
    std::function<Answer(const MainUnitRequest&, Answer)> spoil;

    const std::vector<MainUnitRequest>& requests() const { return requests_; }
    std::vector<MainUnitRequest> requestsTo(const std::string& path) const;
    std::vector<int> pulsesReceived() const;  // the counts of the pulse calls it counted
    int pulsesCounted() const;                // their sum
    // Forgets the pairing of every unit (a status call is then refused).
    void forgetUnits() { paired_.clear(); }
    void clearRequests() { requests_.clear(); }
    // Its server stopped (every connection refused), its host switched off
    // (no answer at all), and back again.
    void stop() { fake::unlisten(this); }
    void switchOff() { fake::silence(this); }
    void start() { fake::listen(host_, port_, this); }

    void onData(fake::TcpSession& session) override;

    static Answer json(int status, const std::string& body);
    static std::string response(int status, const std::string& body);

private:
    Answer behave(const MainUnitRequest& request);
    void send(fake::TcpSession& session, const Answer& answer);

    std::string host_;
    uint16_t port_;
    std::vector<MainUnitRequest> requests_;
    std::vector<std::pair<std::string, std::string>> paired_;  // device key, API key
    std::vector<std::pair<std::string, std::string>> lastBatch_;  // device key, batch counted last
    std::vector<int> pulses_;
};

} // namespace bench
