// The part WiFiClient and EthernetClient share: a Client over one
// backend::Connection, opened on the interface the subclass names.
#pragma once

#include <memory>
#include <utility>

#include "Client.h"
#include "backend.h"

class SocketClient : public Client {
public:
    explicit SocketClient(backend::Link link) : link_(link) {}
    // Over a connection that is already open (one a server accepted).
    SocketClient(backend::Link link, std::shared_ptr<backend::Connection> open)
        : link_(link), connection_(std::move(open)) {}

    // Within the client's own connect timeout (connectTimeoutMs).
    int connect(IPAddress ip, uint16_t port) override;
    int connect(const char* host, uint16_t port) override;
    size_t write(uint8_t b) override;
    size_t write(const uint8_t* buf, size_t size) override;
    int available() override;
    int read() override;
    int read(uint8_t* buf, size_t size) override;
    int peek() override;
    void flush() override {}
    void stop() override;
    uint8_t connected() override;
    operator bool() override { return connection_ != nullptr; }
    using Print::write;

protected:
    // How long connect(host, port) waits for the other side: each library
    // has its own default and its own way to change it.
    virtual uint32_t connectTimeoutMs() const = 0;
    int connectWithin(const char* host, uint16_t port, uint32_t timeoutMs);

private:
    backend::Link link_;
    std::shared_ptr<backend::Connection> connection_;
};
