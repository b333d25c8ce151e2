// The virtual unit's network: the PC's own network stands for the main
// vendo WiFi (a join succeeds at once) and, in LAN builds, for the W5500's
// cable and DHCP server. The access point and its DNS server are reported
// on the console; the setup portal is served on the web server's port. TCP
// connections are real (sockets.h).
#include <Arduino.h>
#include <DNSServer.h>
#include <SPI.h>

#include "wifi_class.h"
// Both the ESP8266 WiFi side and the Ethernet library define this one.
#undef UDP_TX_PACKET_MAX_SIZE
#include <Ethernet.h>

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <string>

#include "console.h"
#include "machine.h"
#include "sockets.h"

WiFiClass WiFi;
EthernetClass Ethernet;
SPIClass SPI;

namespace vunit {

namespace {

struct Radio {
    int mode = WIFI_OFF;
    bool stationOn = false;
    std::string joined;  // the network the station is on; empty: none
    IPAddress apIP{192, 168, 4, 1};
    std::vector<ScanNetwork> scan;
};

struct Lan {
    bool leased = false;
};

Radio radio;
Lan lan;

std::string webAddress() {
    const std::string& listen = machine().options.listen;
    std::string host = listen.find(':') != std::string::npos ? "[" + listen + "]" : listen;
    return "http://" + host + ":" + std::to_string(machine().webPort) + "/";
}

IPAddress ipOf(const std::string& text) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return IPAddress();
    const auto* b = reinterpret_cast<const uint8_t*>(&a.s_addr);
    return IPAddress(b[0], b[1], b[2], b[3]);
}

void leaveNetwork() {
    if (radio.joined.empty()) return;
    say("WiFi: left \"" + radio.joined + "\"");
    radio.joined.clear();
}

} // namespace

std::string pcAddress() {
    const std::string& listen = machine().options.listen;
    if (ipOf(listen) != IPAddress() && listen != "0.0.0.0") return listen;
    std::string found = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        auto* in = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        if (std::strncmp(text, "127.", 4) == 0) continue;
        found = text;
        break;
    }
    ::freeifaddrs(list);
    return found;
}

bool wifiUp() { return (radio.stationOn && !radio.joined.empty()) || softAPUp(); }
bool softAPUp() { return radio.mode == WIFI_AP || radio.mode == WIFI_AP_STA; }
bool lanLeased() { return lan.leased; }

void resetNetwork() {
    radio = Radio{};
    radio.scan = machine().options.networks;
    lan = Lan{};
}

} // namespace vunit

using vunit::lan;
using vunit::radio;
using vunit::say;

// ----- the TCP seam -----

std::shared_ptr<backend::Connection> backend::connect(Link link, const std::string& host, uint16_t port,
                                                      uint32_t timeoutMs) {
    bool up = link == Link::Station ? !radio.joined.empty() && radio.stationOn : lan.leased;
    if (!up) return nullptr;
    if (!vunit::machine().options.network && !vunit::isLoopbackHost(host)) {
        say("connection to " + host + ":" + std::to_string(port) +
            " refused: the virtual unit reaches only this PC (loopback); start it with --network to let it go further");
        return nullptr;
    }
    return vunit::connectTcp(host, port, timeoutMs);
}

// ----- WiFi -----

void WiFiClass::persistent(bool) {}

bool WiFiClass::mode(WiFiMode_t mode) {
    radio.mode = mode;
    radio.stationOn = mode == WIFI_STA || mode == WIFI_AP_STA;
    if (!radio.stationOn) vunit::leaveNetwork();
    return true;
}

WiFiMode_t WiFiClass::getMode() { return static_cast<WiFiMode_t>(radio.mode); }

#if defined(ESP32)
bool WiFiClass::setSleep(bool) { return true; }
#else
bool WiFiClass::setSleepMode(WiFiSleepType_t, uint8_t) { return true; }
#endif

wl_status_t WiFiClass::begin(const char* ssid, const char* passphrase, int32_t, const uint8_t*, bool connect) {
    // The cores refuse names over 32 bytes and passphrases over 64.
    if (!ssid || !*ssid || std::strlen(ssid) > 32) return WL_CONNECT_FAILED;
    if (passphrase && std::strlen(passphrase) > 64) return WL_CONNECT_FAILED;
    if (radio.mode == WIFI_OFF) radio.mode = WIFI_STA;
    if (radio.mode == WIFI_AP) radio.mode = WIFI_AP_STA;
    radio.stationOn = true;
    if (!connect) return WL_DISCONNECTED;
    if (radio.joined != ssid) {
        vunit::leaveNetwork();
        radio.joined = ssid;
        say("WiFi: joined \"" + radio.joined + "\" at once (this PC's network stands for it)");
    }
    return WL_CONNECTED;
}

#if defined(ESP32)
bool WiFiClass::disconnect(bool wifioff, bool) {
#else
bool WiFiClass::disconnect(bool wifioff) {
#endif
    vunit::leaveNetwork();
    if (wifioff) {
        radio.stationOn = false;
        radio.mode = (radio.mode == WIFI_AP || radio.mode == WIFI_AP_STA) ? WIFI_AP : WIFI_OFF;
    }
    return true;
}

wl_status_t WiFiClass::status() {
    return radio.stationOn && !radio.joined.empty() ? WL_CONNECTED : WL_DISCONNECTED;
}

bool WiFiClass::isConnected() { return status() == WL_CONNECTED; }

IPAddress WiFiClass::localIP() { return status() == WL_CONNECTED ? vunit::ipOf(vunit::pcAddress()) : IPAddress(); }

String WiFiClass::macAddress() { return String(vunit::macText(vunit::machine().state.mac).c_str()); }

bool WiFiClass::softAPConfig(IPAddress local_ip, IPAddress, IPAddress) {
    radio.apIP = local_ip;
    return true;
}

bool WiFiClass::softAP(const char* ssid, const char* passphrase, int channel, int ssid_hidden, int max_connection) {
    // The cores' own checks.
    bool open = !passphrase || !*passphrase;
    size_t length = ssid ? std::strlen(ssid) : 0;
    if (length == 0 || length > 32 || (!open && std::strlen(passphrase) < 8) || channel < 1 || channel > 13)
        return false;
    if (radio.mode != WIFI_AP && radio.mode != WIFI_AP_STA) radio.mode = radio.mode == WIFI_STA ? WIFI_AP_STA : WIFI_AP;
    say(std::string("access point \"") + ssid + "\" up: " + (open ? "open" : "with a password") + ", channel " +
        std::to_string(channel) + (ssid_hidden ? ", hidden" : "") + ", at most " + std::to_string(max_connection) +
        " stations, address " + radio.apIP.toString().bytes());
    say("the setup portal is served at " + vunit::webAddress());
    return true;
}

IPAddress WiFiClass::softAPIP() { return radio.apIP; }

WiFiScanCount WiFiClass::scanNetworks(bool, bool) {
    radio.scan = vunit::machine().options.networks;
    return static_cast<WiFiScanCount>(radio.scan.size());
}

void WiFiClass::scanDelete() { radio.scan.clear(); }

String WiFiClass::SSID(uint8_t i) { return i < radio.scan.size() ? String::fromBytes(radio.scan[i].name) : String(); }

int32_t WiFiClass::RSSI(uint8_t i) { return i < radio.scan.size() ? radio.scan[i].rssi : 0; }

// ----- DNS server of the setup portal -----

bool DNSServer::start(const uint16_t& port, const String& domainName, const IPAddress& resolvedIP) {
    say("DNS server (port " + std::to_string(port) + ") would answer " +
        (domainName == "*" ? std::string("every name") : "\"" + domainName.bytes() + "\"") + " with " +
        resolvedIP.toString().bytes() + "; on this PC open the portal's address directly");
    return true;
}

void DNSServer::processNextRequest() {}

void DNSServer::stop() {}

// ----- SPI and the W5500 -----

#if defined(ESP32)
void SPIClass::begin(int8_t, int8_t, int8_t, int8_t) {}
#else
void SPIClass::begin() {}
#endif

void SPIClass::end() {}

void EthernetClass::init(uint8_t) {}

int EthernetClass::begin(uint8_t* mac, unsigned long, unsigned long) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    lan.leased = true;
    say("W5500: cable in, DHCP lease " + vunit::pcAddress() + " for " + text +
        " at once (this PC's network stands for the LAN)");
    return 1;
}

EthernetLinkStatus EthernetClass::linkStatus() { return LinkON; }

// The PC's own address stands for the lease, and it does not run out.
int EthernetClass::maintain() { return 0; }

EthernetHardwareStatus EthernetClass::hardwareStatus() { return EthernetW5500; }

IPAddress EthernetClass::localIP() { return lan.leased ? vunit::ipOf(vunit::pcAddress()) : IPAddress(); }
