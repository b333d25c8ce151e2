// Arduino Ethernet library (W5100/W5200/W5500), host stand-in: DHCP start,
// link state and the TCP client. EthernetClass members are the back end's.
#pragma once

// The library sets these without a guard, as here.
#define MAX_SOCK_NUM 8

#include <Arduino.h>

#include "Client.h"
#include "IPAddress.h"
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
};

extern EthernetClass Ethernet;

#define UDP_TX_PACKET_MAX_SIZE 24

class EthernetClient : public SocketClient {
public:
    EthernetClient() : SocketClient(backend::Link::Ethernet) {}
};
