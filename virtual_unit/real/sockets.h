// TCP on the PC for the virtual unit: the web server's listening socket and
// the connections of its HTTP and Ethernet clients. Every wait goes through
// waitFor (events.h), so keys are taken while a connection is slow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend.h"
#include "common/error.h"

namespace vunit {

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

// How long a write that the peer does not take may wait.
inline constexpr int kWriteTimeoutMs = 5000;

// A listening TCP socket on address:port (IPv4 or IPv6 text, or a name);
// port 0 takes any free port. boundPort receives the port in use.
Result<Fd> listenTcp(const std::string& address, int port, int& boundPort);

// The next waiting connection, non-blocking; invalid when none waits.
Fd acceptWaiting(int listenFd);

// A connection taken from a listening socket, as a backend connection.
std::shared_ptr<backend::Connection> acceptedConnection(Fd fd);

// Writes all the bytes, waiting up to kWriteTimeoutMs for the peer to take
// them; the number written.
size_t writeAll(int fd, const char* data, size_t size);

// Whether host names this PC without asking anyone: a loopback address
// (127.0.0.0/8, ::1) or "localhost". Other names are not looked up (the
// lookup itself would leave the PC).
bool isLoopbackHost(const std::string& host);

// A connection to host:port (a name or an address), waiting up to
// timeoutMs; null when none can be made.
std::shared_ptr<backend::Connection> connectTcp(const std::string& host, uint16_t port, uint32_t timeoutMs);

} // namespace vunit
