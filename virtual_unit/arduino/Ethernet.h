// Arduino Ethernet library (W5100/W5200/W5500), host stand-in: DHCP start
// and lease upkeep, link state, the TCP client and server. EthernetClass
// members are the back end's; the server takes its connections through
// backend::listen and backend::accept over the Ethernet link.
#pragma once

// The library sets these without a guard, as here.
#define MAX_SOCK_NUM 8

#include <Arduino.h>

#include "Client.h"
#include "IPAddress.h"
#include "Server.h"
#include "socket_client.h"

enum EthernetLinkStatus { Unknown, LinkON, LinkOFF };

enum EthernetHardwareStatus { EthernetNoHardware, EthernetW5100, EthernetW5200, EthernetW5500 };

class EthernetClass {
public:
    // DHCP; 1 with a lease, 0 without.
    static int begin(uint8_t* mac, unsigned long timeout = 60000, unsigned long responseTimeout = 4000);
    static EthernetLinkStatus linkStatus();
    static EthernetHardwareStatus hardwareStatus();
    static void init(uint8_t sspin = 10);
    static IPAddress localIP();
    // Lease upkeep, due on every pass: 0 nothing done, 1 renew failed,
    // 2 renewed, 3 rebind failed, 4 rebound.
    static int maintain();
};

extern EthernetClass Ethernet;

#define UDP_TX_PACKET_MAX_SIZE 24

class EthernetClient : public SocketClient {
public:
    EthernetClient() : SocketClient(backend::Link::Ethernet) {}
    // A connection a server accepted.
    explicit EthernetClient(std::shared_ptr<backend::Connection> accepted)
        : SocketClient(backend::Link::Ethernet, std::move(accepted)) {}
    // The library waits this long for a connection (1 s unless told).
    void setConnectionTimeout(uint16_t timeout) { connectTimeout_ = timeout; }

protected:
    uint32_t connectTimeoutMs() const override { return connectTimeout_; }

private:
    uint16_t connectTimeout_ = 1000;
};

// As in the library: begin() without a port, so on the ESP32 (whose Server
// wants begin(uint16_t)) the class stays abstract.
class EthernetServer : public Server {
public:
    explicit EthernetServer(uint16_t port) : port_(port) {}
#if defined(ESP32)
    virtual void begin();
#else
    void begin() override;
#endif
    // A connection that has bytes waiting, or an empty client.
    EthernetClient available();
    size_t write(uint8_t b) override;
    size_t write(const uint8_t* buf, size_t size) override;
    using Print::write;

private:
    uint16_t port_;
};
