#include "socket_client.h"

int SocketClient::connect(IPAddress ip, uint16_t port) { return connect(ip.toString().c_str(), port); }

int SocketClient::connect(const char* host, uint16_t port) { return connectWithin(host, port, connectTimeoutMs()); }

int SocketClient::connectWithin(const char* host, uint16_t port, uint32_t timeoutMs) {
    stop();
    if (!host) return 0;
    connection_ = backend::connect(link_, host, port, timeoutMs);
    return connection_ ? 1 : 0;
}

size_t SocketClient::write(uint8_t b) { return write(&b, 1); }

size_t SocketClient::write(const uint8_t* buf, size_t size) {
    if (!connection_ || !buf) return 0;
    return connection_->write(buf, size);
}

int SocketClient::available() { return connection_ ? static_cast<int>(connection_->available()) : 0; }

int SocketClient::read() {
    uint8_t b;
    return read(&b, 1) == 1 ? b : -1;
}

int SocketClient::read(uint8_t* buf, size_t size) {
    if (!connection_ || !buf) return -1;
    size_t n = connection_->read(buf, size);
    return n == 0 ? -1 : static_cast<int>(n);
}

int SocketClient::peek() { return connection_ ? connection_->peek() : -1; }

void SocketClient::stop() {
    if (connection_) connection_->close();
    connection_.reset();
}

// As on the boards: a closed connection still counts while unread bytes wait.
uint8_t SocketClient::connected() {
    if (!connection_) return 0;
    return connection_->open() || connection_->available() > 0;
}
