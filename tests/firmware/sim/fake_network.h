// The tests' side of the simulated network: the WiFi networks around the
// unit, its soft access point and scans, the W5500 with its cable and DHCP
// server, the DNS server, TCP servers the unit can connect to, and browsers
// that talk to the unit's web server. World settings (the first part of each
// section) survive a restart of the unit; resetWorld() (fake_board.h) clears
// them. What the unit did (the state records) starts over with every boot.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "IPAddress.h"
#include "backend.h"
#include "web_server_core.h"

namespace fake {

using web::HttpRequest;
using web::HttpResponse;

// ---------------------------------------------------------------------------
// WiFi
// ---------------------------------------------------------------------------

struct WifiNetwork {
    std::string ssid;
    std::string password;  // empty: an open network
    int rssi = -60;
    bool hidden = false;     // scans report it with an empty name
    uint32_t joinMs = 1200;  // a join completes (or fails, wrong password) this long after it starts
    bool inRange = true;
    uint64_t inRangeSince = 0;  // world time; set by setInRange
};

struct RadioWorld {
    // In scan order; a join takes the first in-range network of its name.
    std::vector<WifiNetwork> networks;
    bool scanFails = false;
    uint32_t scanMs = 2000;  // a scan blocks this long
    int softAPFailures = 0;  // this many softAP() calls fail before one works
    std::string stationMac = "5C:CF:7F:12:AB:34";
    IPAddress stationIP{10, 0, 0, 23};
};
RadioWorld& radio();
// Adds a network the station can join.
WifiNetwork& addWifiNetwork(const std::string& ssid, const std::string& password, uint32_t joinMs = 1200);
// A network goes out of range or comes back (a station in range rejoins by
// itself, joinMs after it came back, as the cores reconnect on their own).
void setInRange(const std::string& ssid, bool inRange);

struct SoftAPStart {
    std::string ssid;
    bool open = false;  // no passphrase given
    int channel = 0, hidden = 0, maxConnections = 0;
    bool started = false;
    uint32_t atMs = 0;
};

struct RadioState {
    bool persistentCalled = false;
    bool persistent = true;
    bool powerSavingOff = false;
    int mode = 0;  // WIFI_OFF, WIFI_STA, WIFI_AP or WIFI_AP_STA
    struct Join {
        std::string ssid, password;
        uint32_t atMs;
    };
    std::vector<Join> joins;
    int disconnects = 0;
    bool apConfigured = false;
    IPAddress apIP, apGateway, apMask;
    std::vector<SoftAPStart> softAPs;
    int scans = 0;
    bool lastScanAsync = false, lastScanShowHidden = false;
    int scanDeletes = 0;
};
const RadioState& radioState();
bool stationConnected();

// ---------------------------------------------------------------------------
// W5500 Ethernet
// ---------------------------------------------------------------------------

enum class Cable { Off, On, Unknown };  // what linkStatus() reports

struct EthernetWorld {
    bool chipPresent = true;
    Cable cable = Cable::Off;
    bool dhcpServer = false;
    int dhcpFailuresFirst = 0;  // attempts that time out before one gets a lease
    uint32_t leaseMs = 500;     // how long a successful attempt takes
    IPAddress leaseIP{10, 0, 0, 60};
    // How long a lease is granted for (0: for ever). Ethernet.maintain()
    // renews it half-way through; the server refuses while renewRefused is
    // set or while there is no server on the wire.
    uint32_t leaseTimeMs = 0;
    bool renewRefused = false;
};
EthernetWorld& ethernet();
// Cable in, link up, a DHCP server on the wire; and the cable pulled.
void plugLan();
void unplugLan();

struct DhcpAttempt {
    std::vector<uint8_t> mac;
    unsigned long timeout = 0, responseTimeout = 0;
    uint32_t atMs = 0;
    bool leased = false;
};

struct EthernetState {
    int maintains = 0;   // Ethernet.maintain() calls
    int renewals = 0;    // renewals asked of the DHCP server
    int spiBegins = 0;
    std::vector<int> spiPins;  // as given to SPI.begin (ESP32: sck, miso, mosi, ss); empty on the ESP8266
    int chipSelect = -1;       // Ethernet.init
    std::vector<DhcpAttempt> attempts;
    bool leased = false;
};
const EthernetState& ethernetState();

// Clients on the wire talking to the unit's W5500 servers
// (EthernetServer): what they sent, what the unit wrote back.
struct LanClient {
    std::string toUnit;
    size_t taken = 0;
    std::string fromUnit;
    bool unitClosed = false;
    bool clientClosed = false;
};
// Opens a connection over the W5500 to the unit's port with these bytes on
// their way, or gives null when no Ethernet server listens there or the
// link is down. The unit takes it at its next EthernetServer::available().
std::shared_ptr<LanClient> lanConnect(const std::string& bytes, uint16_t port = 80);

// Whether the WiFi side can carry a request to the unit's web server: the
// station joined, or the soft access point up.
bool wifiUp();

// ---------------------------------------------------------------------------
// DNS server of the setup portal
// ---------------------------------------------------------------------------

struct DnsState {
    bool started = false;
    int port = 0;
    std::string domain;
    IPAddress ip;
    int processed = 0;  // processNextRequest() calls
};
const DnsState& dnsState();

// ---------------------------------------------------------------------------
// TCP servers on the network (the main unit)
// ---------------------------------------------------------------------------

// One connection as the server sees it.
class TcpSession {
public:
    backend::Link link = backend::Link::Station;
    std::string host;
    uint16_t port = 0;
    std::string received;  // everything the client has sent
    bool clientClosed = false;
    int serverState = 0;  // the server's own use

    // Bytes for the client, arriving afterMs from now.
    void send(const std::string& bytes, uint32_t afterMs = 0);
    // The server closes its side afterMs from now (what is still on the way
    // after that never arrives).
    void close(uint32_t afterMs = 0);

    // Client side (the back end's).
    size_t arrived() const;
    size_t read(uint8_t* buffer, size_t size);
    int peek() const;
    bool open() const;

private:
    struct Chunk {
        uint64_t at;
        std::string bytes;
    };
    std::deque<Chunk> outgoing_;
    size_t frontTaken_ = 0;
    uint64_t closeAt_ = UINT64_MAX;
};

class TcpServer {
public:
    virtual ~TcpServer() = default;
    // Called after every write of a client with the session's bytes so far.
    virtual void onData(TcpSession& session) = 0;
};

// A server at host:port, reachable over every link that is up, until
// unlisten (or another listen at the same place).
void listen(const std::string& host, uint16_t port, TcpServer* server);
void unlisten(TcpServer* server);
// The server's host stops answering at all (switched off: no refusal comes
// back), until it listens again: a connection attempt waits out its whole
// timeout and fails.
void silence(TcpServer* server);

struct ConnectAttempt {
    backend::Link link;
    std::string host;
    uint16_t port;
    bool accepted;
    uint32_t atMs;
    uint32_t timeoutMs;  // what the client was willing to wait
};
const std::vector<ConnectAttempt>& connectAttempts();
// Sessions the unit opened since boot, oldest first.
const std::vector<std::shared_ptr<TcpSession>>& sessions();

// ---------------------------------------------------------------------------
// Browsers and other clients of the unit's web server
// ---------------------------------------------------------------------------

// The longest the unit went, since boot, between two looks for requests
// (handleClient() calls): how long its pin endpoint could go unanswered.
uint32_t longestServeGapMs();

// Queues a request for the next handleClient() of the server listening on port.
void queueRequest(const HttpRequest& request, int port = 80);
// Answers produced by handleClient() since the last call, oldest first.
std::vector<HttpResponse> takeResponses();
// Queues a request and serves it at once on the listening server, as if the
// loop had called handleClient(). A restart inside the handler propagates
// (fake::Restart); the answer sent before it is then in takeResponses().
HttpResponse request(HTTPMethod method, const std::string& uri, const std::string& body = "", int port = 80);
// The same with a form body, url-encoded as a browser sends it.
HttpResponse postForm(const std::string& uri, const std::vector<std::pair<std::string, std::string>>& fields,
                      int port = 80);
std::string encodeForm(const std::vector<std::pair<std::string, std::string>>& fields);

} // namespace fake
