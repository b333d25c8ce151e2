// The simulated network back end: WiFi station, soft access point and scan,
// the W5500 through SPI, the DNS server and TCP connections to the servers
// the tests put on the network.
#include <Arduino.h>
#include <DNSServer.h>
#include <SPI.h>

#include "wifi_class.h"
// Both the ESP8266 WiFi side and the Ethernet library define this one.
#undef UDP_TX_PACKET_MAX_SIZE
#include <Ethernet.h>

#include <algorithm>
#include <cstring>

#include "fake_board.h"
#include "fake_network.h"

WiFiClass WiFi;
EthernetClass Ethernet;
SPIClass SPI;

namespace fake {
namespace {

RadioWorld radioWorld;
EthernetWorld ethernetWorld;

struct Listener {
    std::string host;
    uint16_t port;
    TcpServer* server;
    bool silent = false;
};
std::vector<Listener> listeners;

// What the unit did since boot.
RadioState radio_;
EthernetState ethernet_;
DnsState dns_;
std::vector<ConnectAttempt> attempts_;
std::vector<std::shared_ptr<TcpSession>> sessions_;
uint64_t leasedAt = 0;  // world time of the last lease or renewal
std::vector<uint16_t> lanListening;
std::vector<std::pair<uint16_t, std::shared_ptr<LanClient>>> lanPending;

bool lanUp() { return ethernet_.leased && ethernetWorld.chipPresent && ethernetWorld.cable != Cable::Off; }

// The unit's side of a connection a W5500 server accepted.
class LanServerConnection : public backend::Connection {
public:
    explicit LanServerConnection(std::shared_ptr<LanClient> client) : client_(std::move(client)) {}
    size_t write(const uint8_t* data, size_t size) override {
        if (!open()) return 0;
        client_->fromUnit.append(reinterpret_cast<const char*>(data), size);
        return size;
    }
    size_t available() override { return client_->toUnit.size() - client_->taken; }
    size_t read(uint8_t* buffer, size_t size) override {
        size_t n = std::min(size, available());
        std::memcpy(buffer, client_->toUnit.data() + client_->taken, n);
        client_->taken += n;
        return n;
    }
    int peek() override {
        return available() ? static_cast<uint8_t>(client_->toUnit[client_->taken]) : -1;
    }
    bool open() override { return !client_->unitClosed && !client_->clientClosed; }
    void close() override { client_->unitClosed = true; }

private:
    std::shared_ptr<LanClient> client_;
};

// Station: the network it was told to join, and since when.
bool stationOn = false;
std::string target, targetPass;
uint64_t joinStarted = 0;
bool wasConnected = false;
std::vector<std::pair<std::string, int>> scanResult;

WifiNetwork* inRange(const std::string& ssid) {
    for (auto& n : radioWorld.networks)
        if (n.ssid == ssid && n.inRange) return &n;
    return nullptr;
}

bool passwordFits(const WifiNetwork& n) { return n.password == targetPass; }

// The server side of one connection reached through backend::connect.
class SimConnection : public backend::Connection {
public:
    SimConnection(std::shared_ptr<TcpSession> session, TcpServer* server)
        : session_(std::move(session)), server_(server) {}

    size_t write(const uint8_t* data, size_t size) override {
        if (!session_->open() || session_->clientClosed) return 0;
        session_->received.append(reinterpret_cast<const char*>(data), size);
        if (server_) server_->onData(*session_);
        return size;
    }
    size_t available() override { return session_->arrived(); }
    size_t read(uint8_t* buffer, size_t size) override { return session_->read(buffer, size); }
    int peek() override { return session_->peek(); }
    bool open() override { return !session_->clientClosed && session_->open(); }
    void close() override { session_->clientClosed = true; }

private:
    std::shared_ptr<TcpSession> session_;
    TcpServer* server_;
};

} // namespace

// ----- world and records -----

RadioWorld& radio() { return radioWorld; }
EthernetWorld& ethernet() { return ethernetWorld; }
const RadioState& radioState() { return radio_; }
const EthernetState& ethernetState() { return ethernet_; }
const DnsState& dnsState() { return dns_; }
const std::vector<ConnectAttempt>& connectAttempts() { return attempts_; }
const std::vector<std::shared_ptr<TcpSession>>& sessions() { return sessions_; }

WifiNetwork& addWifiNetwork(const std::string& ssid, const std::string& password, uint32_t joinMs) {
    WifiNetwork n;
    n.ssid = ssid;
    n.password = password;
    n.joinMs = joinMs;
    n.inRangeSince = worldNow();
    radioWorld.networks.push_back(n);
    return radioWorld.networks.back();
}

void setInRange(const std::string& ssid, bool in) {
    for (auto& n : radioWorld.networks) {
        if (n.ssid != ssid || n.inRange == in) continue;
        n.inRange = in;
        if (in) n.inRangeSince = worldNow();
    }
}

void plugLan() {
    ethernetWorld.cable = Cable::On;
    ethernetWorld.dhcpServer = true;
}

void unplugLan() {
    ethernetWorld.cable = Cable::Off;
    ethernetWorld.dhcpServer = false;
}

void resetNetworkWorld() {
    radioWorld = RadioWorld{};
    ethernetWorld = EthernetWorld{};
}

void resetNetworkUnit() {
    for (auto& s : sessions_) s->clientClosed = true;  // the unit's sockets die with it
    radio_ = RadioState{};
    ethernet_ = EthernetState{};
    dns_ = DnsState{};
    attempts_.clear();
    sessions_.clear();
    leasedAt = 0;
    lanListening.clear();
    for (auto& p : lanPending) p.second->unitClosed = true;
    lanPending.clear();
    stationOn = false;
    target.clear();
    targetPass.clear();
    joinStarted = 0;
    wasConnected = false;
    scanResult.clear();
}

bool stationConnected() {
    if (!stationOn || target.empty()) return false;
    WifiNetwork* n = inRange(target);
    if (!n || !passwordFits(*n)) return false;
    return worldNow() >= std::max(joinStarted, n->inRangeSince) + n->joinMs;
}

bool wifiUp() {
    if (stationConnected()) return true;
    bool apMode = radio_.mode == WIFI_AP || radio_.mode == WIFI_AP_STA;
    return apMode && !radio_.softAPs.empty() && radio_.softAPs.back().started;
}

std::shared_ptr<LanClient> lanConnect(const std::string& bytes, uint16_t port) {
    if (!lanUp() || std::find(lanListening.begin(), lanListening.end(), port) == lanListening.end()) return nullptr;
    auto client = std::make_shared<LanClient>();
    client->toUnit = bytes;
    lanPending.emplace_back(port, client);
    return client;
}

void listen(const std::string& host, uint16_t port, TcpServer* server) {
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [&](const Listener& l) { return l.host == host && l.port == port; }),
                    listeners.end());
    listeners.push_back({host, port, server});
}

void unlisten(TcpServer* server) {
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [&](const Listener& l) { return l.server == server; }),
                    listeners.end());
}

void silence(TcpServer* server) {
    for (auto& l : listeners)
        if (l.server == server) l.silent = true;
}

// ----- sessions -----

void TcpSession::send(const std::string& bytes, uint32_t afterMs) {
    if (bytes.empty()) return;
    uint64_t at = worldNow() + afterMs;
    // Bytes on one connection arrive in order.
    if (!outgoing_.empty()) at = std::max(at, outgoing_.back().at);
    outgoing_.push_back({at, bytes});
}

void TcpSession::close(uint32_t afterMs) { closeAt_ = std::min(closeAt_, worldNow() + afterMs); }

size_t TcpSession::arrived() const {
    size_t n = 0;
    uint64_t now = worldNow();
    for (size_t i = 0; i < outgoing_.size(); i++) {
        const Chunk& c = outgoing_[i];
        if (c.at > now || c.at > closeAt_) break;
        n += c.bytes.size() - (i == 0 ? frontTaken_ : 0);
    }
    return n;
}

size_t TcpSession::read(uint8_t* buffer, size_t size) {
    size_t done = 0;
    uint64_t now = worldNow();
    while (done < size && !outgoing_.empty()) {
        Chunk& c = outgoing_.front();
        if (c.at > now || c.at > closeAt_) break;
        size_t n = std::min(size - done, c.bytes.size() - frontTaken_);
        std::memcpy(buffer + done, c.bytes.data() + frontTaken_, n);
        done += n;
        frontTaken_ += n;
        if (frontTaken_ == c.bytes.size()) {
            outgoing_.pop_front();
            frontTaken_ = 0;
        }
    }
    return done;
}

int TcpSession::peek() const {
    if (arrived() == 0) return -1;
    return static_cast<uint8_t>(outgoing_.front().bytes[frontTaken_]);
}

bool TcpSession::open() const { return worldNow() < closeAt_; }

} // namespace fake

// ----- the TCP seam -----

std::shared_ptr<backend::Connection> backend::connect(Link link, const std::string& host, uint16_t port,
                                                      uint32_t timeoutMs) {
    using namespace fake;
    bool up = link == Link::Station
                  ? stationConnected()
                  : (ethernet_.leased && ethernetWorld.chipPresent && ethernetWorld.cable != Cable::Off);
    TcpServer* server = nullptr;
    bool silent = false;
    if (up) {
        for (const auto& l : listeners) {
            if (l.host != host || l.port != port) continue;
            server = l.silent ? nullptr : l.server;
            silent = l.silent;
        }
    }
    attempts_.push_back({link, host, port, server != nullptr, now(), timeoutMs});
    if (silent) advanceMillis(timeoutMs);  // nothing comes back; the client gives up
    if (!server) return nullptr;
    auto session = std::make_shared<TcpSession>();
    session->link = link;
    session->host = host;
    session->port = port;
    sessions_.push_back(session);
    return std::make_shared<SimConnection>(session, server);
}

void backend::listen(Link link, uint16_t port) {
    using namespace fake;
    // Only the W5500 has servers of its own here; the WiFi side's web server
    // is WebServerCore.
    if (link != Link::Ethernet) return;
    if (std::find(lanListening.begin(), lanListening.end(), port) == lanListening.end())
        lanListening.push_back(port);
}

std::shared_ptr<backend::Connection> backend::accept(Link link, uint16_t port) {
    using namespace fake;
    if (link != Link::Ethernet || !lanUp()) return nullptr;
    if (std::find(lanListening.begin(), lanListening.end(), port) == lanListening.end()) return nullptr;
    for (auto it = lanPending.begin(); it != lanPending.end(); ++it) {
        if (it->first != port || it->second->toUnit.size() == it->second->taken) continue;
        auto client = it->second;
        lanPending.erase(it);
        return std::make_shared<LanServerConnection>(client);
    }
    return nullptr;
}

// ----- WiFi -----

using namespace fake;

void WiFiClass::persistent(bool persistent) {
    radio_.persistentCalled = true;
    radio_.persistent = persistent;
}

bool WiFiClass::mode(WiFiMode_t mode) {
    radio_.mode = mode;
    bool sta = mode == WIFI_STA || mode == WIFI_AP_STA;
    if (!sta) {
        stationOn = false;
        target.clear();
    } else {
        stationOn = true;
    }
    return true;
}

WiFiMode_t WiFiClass::getMode() { return static_cast<WiFiMode_t>(radio_.mode); }

#if defined(ESP32)
bool WiFiClass::setSleep(bool enabled) {
    radio_.powerSavingOff = !enabled;
    return true;
}
#else
bool WiFiClass::setSleepMode(WiFiSleepType_t type, uint8_t) {
    radio_.powerSavingOff = type == WIFI_NONE_SLEEP;
    return true;
}
#endif

wl_status_t WiFiClass::begin(const char* ssid, const char* passphrase, int32_t, const uint8_t*, bool connect) {
    // The cores refuse names over 32 bytes and passphrases over 64.
    if (!ssid || !*ssid || std::strlen(ssid) > 32) return WL_CONNECT_FAILED;
    if (passphrase && std::strlen(passphrase) > 64) return WL_CONNECT_FAILED;
    radio_.joins.push_back({ssid, passphrase ? passphrase : "", now()});
    if (radio_.mode == WIFI_OFF) radio_.mode = WIFI_STA;  // the cores switch the station on
    if (radio_.mode == WIFI_AP) radio_.mode = WIFI_AP_STA;
    stationOn = true;
    target = ssid;
    targetPass = passphrase ? passphrase : "";
    joinStarted = worldNow();
    wasConnected = false;
    if (!connect) target.clear();
    return status();
}

#if defined(ESP32)
bool WiFiClass::disconnect(bool wifioff, bool) {
#else
bool WiFiClass::disconnect(bool wifioff) {
#endif
    radio_.disconnects++;
    target.clear();
    wasConnected = false;
    if (wifioff) {
        stationOn = false;
        radio_.mode = (radio_.mode == WIFI_AP || radio_.mode == WIFI_AP_STA) ? WIFI_AP : WIFI_OFF;
    }
    return true;
}

wl_status_t WiFiClass::status() {
    if (!stationOn || target.empty()) return WL_DISCONNECTED;
    if (stationConnected()) {
        wasConnected = true;
        return WL_CONNECTED;
    }
    if (wasConnected) return WL_CONNECTION_LOST;
    WifiNetwork* n = inRange(target);
    if (!n) return worldNow() >= joinStarted + 2000 ? WL_NO_SSID_AVAIL : WL_DISCONNECTED;
    if (!passwordFits(*n) && worldNow() >= joinStarted + n->joinMs) return WL_CONNECT_FAILED;
    return WL_DISCONNECTED;
}

bool WiFiClass::isConnected() { return status() == WL_CONNECTED; }

IPAddress WiFiClass::localIP() { return stationConnected() ? radioWorld.stationIP : IPAddress(); }

String WiFiClass::macAddress() { return String(radioWorld.stationMac.c_str()); }

bool WiFiClass::softAPConfig(IPAddress local_ip, IPAddress gateway, IPAddress subnet) {
    radio_.apConfigured = true;
    radio_.apIP = local_ip;
    radio_.apGateway = gateway;
    radio_.apMask = subnet;
    return true;
}

bool WiFiClass::softAP(const char* ssid, const char* passphrase, int channel, int ssid_hidden, int max_connection) {
    SoftAPStart s;
    s.ssid = ssid ? ssid : "";
    s.open = !passphrase || !*passphrase;
    s.channel = channel;
    s.hidden = ssid_hidden;
    s.maxConnections = max_connection;
    s.atMs = now();
    // The cores' own checks, then the failures the test asked for.
    bool valid = !s.ssid.empty() && s.ssid.size() <= 32 && (s.open || std::strlen(passphrase) >= 8) &&
                 channel >= 1 && channel <= 13;
    if (valid && radioWorld.softAPFailures > 0) {
        radioWorld.softAPFailures--;
        valid = false;
    }
    s.started = valid;
    radio_.softAPs.push_back(s);
    if (valid && radio_.mode != WIFI_AP && radio_.mode != WIFI_AP_STA)
        radio_.mode = radio_.mode == WIFI_STA ? WIFI_AP_STA : WIFI_AP;
    return valid;
}

IPAddress WiFiClass::softAPIP() { return radio_.apConfigured ? radio_.apIP : IPAddress(192, 168, 4, 1); }

WiFiScanCount WiFiClass::scanNetworks(bool async, bool show_hidden) {
    radio_.scans++;
    radio_.lastScanAsync = async;
    radio_.lastScanShowHidden = show_hidden;
    advanceMillis(radioWorld.scanMs);
    scanResult.clear();
    if (radioWorld.scanFails) return WIFI_SCAN_FAILED;
    for (const auto& n : radioWorld.networks) {
        if (!n.inRange) continue;
        if (n.hidden && !show_hidden) continue;
        scanResult.emplace_back(n.hidden ? std::string() : n.ssid, n.rssi);
    }
    return static_cast<WiFiScanCount>(scanResult.size());
}

void WiFiClass::scanDelete() {
    radio_.scanDeletes++;
    scanResult.clear();
}

String WiFiClass::SSID(uint8_t i) { return i < scanResult.size() ? String::fromBytes(scanResult[i].first) : String(); }

int32_t WiFiClass::RSSI(uint8_t i) { return i < scanResult.size() ? scanResult[i].second : 0; }

// ----- DNS server -----

bool DNSServer::start(const uint16_t& port, const String& domainName, const IPAddress& resolvedIP) {
    dns_.started = true;
    dns_.port = port;
    dns_.domain = domainName.bytes();
    dns_.ip = resolvedIP;
    return true;
}

void DNSServer::processNextRequest() { dns_.processed++; }

void DNSServer::stop() { dns_.started = false; }

// ----- SPI and W5500 -----

// SPI.begin hands its lines to the SPI peripheral: from then on the sketch
// may not use them as pins (fake_board.h counts it).
#if defined(ESP32)
void SPIClass::begin(int8_t sck, int8_t miso, int8_t mosi, int8_t ss) {
    ethernet_.spiBegins++;
    ethernet_.spiPins = {sck, miso, mosi, ss};
    // -1 takes the VSPI defaults; ss is only the peripheral's with hardware CS.
    claimPin(sck < 0 ? 18 : sck, "SPI (SCK)");
    claimPin(miso < 0 ? 19 : miso, "SPI (MISO)");
    claimPin(mosi < 0 ? 23 : mosi, "SPI (MOSI)");
}
#else
void SPIClass::begin() {
    ethernet_.spiBegins++;
    claimPin(14, "SPI (SCK)");
    claimPin(12, "SPI (MISO)");
    claimPin(13, "SPI (MOSI)");
}
#endif

void SPIClass::end() {}

void EthernetClass::init(uint8_t sspin) { ethernet_.chipSelect = sspin; }

int EthernetClass::begin(uint8_t* mac, unsigned long timeout, unsigned long responseTimeout) {
    DhcpAttempt a;
    a.mac.assign(mac, mac + 6);
    a.timeout = timeout;
    a.responseTimeout = responseTimeout;
    a.atMs = now();
    ethernet_.leased = false;
    // The library drives the chip select from here on.
    if (ethernet_.chipSelect >= 0 && !pinClaimed(ethernet_.chipSelect)) claimPin(ethernet_.chipSelect, "the W5500 (CS)");
    if (!ethernetWorld.chipPresent) {  // the library gives up at once without a chip
        ethernet_.attempts.push_back(a);
        return 0;
    }
    bool answer = ethernetWorld.dhcpServer;
    if (answer && ethernetWorld.dhcpFailuresFirst > 0) {
        ethernetWorld.dhcpFailuresFirst--;
        answer = false;
    }
    advanceMillis(answer ? ethernetWorld.leaseMs : static_cast<uint32_t>(timeout));
    a.leased = answer;
    ethernet_.attempts.push_back(a);
    ethernet_.leased = answer;
    if (answer) leasedAt = worldNow();
    return answer ? 1 : 0;
}

int EthernetClass::maintain() {
    ethernet_.maintains++;
    if (!ethernet_.leased || ethernetWorld.leaseTimeMs == 0) return 0;
    if (worldNow() < leasedAt + ethernetWorld.leaseTimeMs / 2) return 0;
    ethernet_.renewals++;
    if (ethernetWorld.renewRefused || !ethernetWorld.dhcpServer) return 1;
    leasedAt = worldNow();
    return 2;
}

EthernetLinkStatus EthernetClass::linkStatus() {
    if (!ethernetWorld.chipPresent) return Unknown;
    switch (ethernetWorld.cable) {
    case Cable::On: return LinkON;
    case Cable::Off: return LinkOFF;
    default: return Unknown;
    }
}

EthernetHardwareStatus EthernetClass::hardwareStatus() {
    return ethernetWorld.chipPresent ? EthernetW5500 : EthernetNoHardware;
}

IPAddress EthernetClass::localIP() { return ethernet_.leased ? ethernetWorld.leaseIP : IPAddress(); }
