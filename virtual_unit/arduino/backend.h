// The seam between the Arduino API of this folder and the machine it runs on.
//
// The headers here declare the cores' classes and functions with their real
// signatures; what needs no machine (String, Print, IPAddress, web-server
// routing, the HTTP client's protocol, the TCP client classes) is implemented
// here too. A back end supplies the rest by defining, at link time:
//   - the free functions of Arduino.h (pins, interrupts, millis, delay),
//     HardwareSerial::begin/write, EspClass, EEPROMClass;
//   - WiFiClass, EthernetClass, SPIClass and DNSServer members;
//   - WebServerCore::begin, close and handleClient (where requests come from);
//   - backend::connect below (where a TCP client's bytes go), and
//     backend::listen and accept (where a TCP server's connections come from);
//   - on the ESP8266, the raw flash below (EspClass's flash calls check
//     their arguments and come here).
// The firmware bench's back end (tests/firmware/sim) simulates all of it on a
// virtual clock; the virtual unit's (virtual_unit/real) does real I/O: the PC's
// clock, its console, a state file and real sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace backend {

// Which interface a connection leaves by.
enum class Link { Station, Ethernet };

// One open TCP connection, as the client sees it.
class Connection {
public:
    virtual ~Connection() = default;
    // Bytes taken for sending; 0 once the connection is closed.
    virtual size_t write(const uint8_t* data, size_t size) = 0;
    // Bytes that have arrived and not been read yet.
    virtual size_t available() = 0;
    // Reads up to size arrived bytes; returns how many.
    virtual size_t read(uint8_t* buffer, size_t size) = 0;
    // The next arrived byte without taking it, or -1.
    virtual int peek() = 0;
    // Open: neither side has closed it.
    virtual bool open() = 0;
    virtual void close() = 0;
};

// Opens a connection to host:port over the given interface, or gives null
// when none can be made (interface down, nobody listening, no answer within
// timeoutMs).
std::shared_ptr<Connection> connect(Link link, const std::string& host, uint16_t port, uint32_t timeoutMs);

// A server listens on port over the given interface (the W5500's own
// sockets: Link::Ethernet), until the unit restarts.
void listen(Link link, uint16_t port);
// The next connection that came in over the interface to port and has
// bytes waiting, or null.
std::shared_ptr<Connection> accept(Link link, uint16_t port);

#if !defined(ESP32)
// Raw flash of the ESP8266's chip: a sector set to 0xFF; bytes programmed
// (NOR: only bits from 1 to 0); bytes read. False when the flash refuses
// (an address that is not the firmware's to write, past the chip).
bool eraseFlashSector(uint32_t sector);
bool programFlash(uint32_t address, const uint8_t* data, size_t size);
bool readFlash(uint32_t address, uint8_t* data, size_t size);
#endif

} // namespace backend
