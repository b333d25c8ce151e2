/*
 * Carries the unit's TCP traffic over the PC's real sockets. listenTcp and acceptWaiting yield
 * descriptors owned by an Fd; acceptedConnection and connectTcp wrap one in a TcpConnection, the
 * form in which the rest of the program reads and writes. Reading takes what has arrived without
 * waiting, while writing and connecting may wait, up to a deadline. Those waits go through
 * waitFor, which can leave by an exception, so whatever is held across one must belong to an
 * object that frees it.
 */
#include "sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "clock.h"
#include "events.h"

namespace vunit {

// The descriptor held so far is closed before the other's is taken over. Without the test for
// self-assignment, reset() would close the very descriptor to be kept.
Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// Setting -1 makes a second reset() do nothing; otherwise it could close a number the system has
// since given to another file.
void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

// getaddrinfo's list, freed however the code that walks it ends (a wait may
// leave by an exception: a restart or quitting typed meanwhile).
struct AddressList {
    // Stays null when the lookup fails, and then there is nothing to free.
    addrinfo* first = nullptr;
    ~AddressList() {
        if (first) ::freeaddrinfo(first);
    }
};

// Reads the flags first so that the others already set are kept.
void makeNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// What a board's TCP stack would buffer for an open connection; a peer that
// sends more than this before the firmware reads is held back by TCP itself.
constexpr size_t kInboxMax = 65536;

// One open connection with its own receive buffer. Reads, peeks and the open() test first call
// fill(), so they see what the system holds at that moment.
class TcpConnection : public backend::Connection {
public:
    explicit TcpConnection(Fd fd) : fd_(std::move(fd)) {}

    size_t write(const uint8_t* data, size_t size) override {
        if (!fd_.valid() || peerClosed_) return 0;
        return writeAll(fd_.get(), reinterpret_cast<const char*>(data), size);
    }

    size_t available() override {
        fill();
        return inbox_.size() - taken_;
    }

    size_t read(uint8_t* buffer, size_t size) override {
        fill();
        // With 10 bytes waiting, a read of 4 copies 4 and moves taken_ to 4, leaving 6 available;
        // a read of 6 or more then empties the inbox and sets taken_ back to 0. Asking for more
        // than there is gives a short count, not a wait.
        size_t n = std::min(size, inbox_.size() - taken_);
        std::memcpy(buffer, inbox_.data() + taken_, n);
        taken_ += n;
        if (taken_ == inbox_.size()) {
            inbox_.clear();
            taken_ = 0;
        }
        return n;
    }

    int peek() override {
        fill();
        // The cast keeps a byte of 0xFF at 255, apart from the -1 that means nothing is waiting.
        return taken_ < inbox_.size() ? static_cast<uint8_t>(inbox_[taken_]) : -1;
    }

    bool open() override {
        fill();
        // Turns false as soon as the peer's close is noticed, though bytes received before it may
        // still be waiting; available() tells about those.
        return fd_.valid() && !peerClosed_;
    }

    void close() override { fd_.reset(); }

private:
    // Takes what has arrived, without waiting.
    void fill() {
        if (!fd_.valid() || peerClosed_) return;
        char buf[4096];
        // The limit is tested before each recv, so the unread bytes can pass it by a little: from
        // 65535 one more full buffer gives 69631.
        while (inbox_.size() - taken_ < kInboxMax) {
            ssize_t n = ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                inbox_.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Nothing more has arrived for now, which is no sign of a close.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            peerClosed_ = true;  // closed (0) or broken (an error)
            return;
        }
    }

    Fd fd_;
    std::string inbox_;
    // Bytes at the front of inbox_ already handed out; it does not exceed the inbox's size.
    size_t taken_ = 0;
    // Once set it stays set: fill() stops receiving and write() returns 0.
    bool peerClosed_ = false;
};

} // namespace

// Tries the addresses found in turn and keeps the first that can be bound and listened on. If none
// can, the error gives the reason the last one failed.
Result<Fd> listenTcp(const std::string& address, int port, int& boundPort) {
    Result<Fd> r;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    AddressList found;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found.first);
    if (rc != 0) {
        r.err = Error("listen on " + address + ": " + gai_strerror(rc));
        return r;
    }
    std::string why = "no address";
    for (addrinfo* a = found.first; a; a = a->ai_next) {
        Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd.valid()) {
            why = std::strerror(errno);
            continue;
        }
        // Lets the unit take its port again soon after a quit, while old connections on it are
        // still in TIME_WAIT.
        int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd.get(), a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd.get(), 32) != 0) {
            why = std::strerror(errno);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len);
        // Asked of the system because port 0 lets it choose. The two address families keep the
        // port in different structures, both in network byte order.
        boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        // With no connection waiting, accept4 then returns at once instead of stopping the sketch.
        makeNonBlocking(fd.get());
        r.value = std::move(fd);
        return r;
    }
    r.err = Error("listen on " + address + " port " + service + ": " + why);
    return r;
}

std::shared_ptr<backend::Connection> acceptedConnection(Fd fd) { return std::make_shared<TcpConnection>(std::move(fd)); }

Fd acceptWaiting(int listenFd) {
    for (;;) {
        // With nobody waiting this gives -1, and the caller gets an Fd without a descriptor. The
        // flags are named here because on Linux an accepted socket does not inherit them from the
        // listener.
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR) continue;
        return Fd(fd);
    }
}

// Returns how much was handed to the system; less than size means the time ran out or the
// connection broke. The deadline covers the whole call, not each send.
size_t writeAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    uint64_t deadline = monotonicMs() + kWriteTimeoutMs;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // could end the process.
        ssize_t n = ::send(fd, data + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            uint64_t now = monotonicMs();
            if (now >= deadline) break;
            // The result is not needed: the next round tries to send again and checks the clock
            // itself.
            waitFor(fd, POLLOUT, static_cast<int>(deadline - now));
            continue;
        }
        break;
    }
    return done;
}

bool isLoopbackHost(const std::string& host) {
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::shared_ptr<backend::Connection> connectTcp(const std::string& host, uint16_t port, uint32_t timeoutMs) {
    if (host.empty() || port == 0) return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    AddressList found;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found.first) != 0) return nullptr;
    // Counted from after the name lookup and shared by all addresses, so a slow first one leaves
    // less time for the next.
    uint64_t deadline = monotonicMs() + timeoutMs;
    std::shared_ptr<backend::Connection> connection;
    for (addrinfo* a = found.first; a && !connection; a = a->ai_next) {
        Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd.valid()) continue;
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            // A non-blocking connect normally reports that it is under way; any other error moves
            // on to the next address.
            if (errno != EINPROGRESS) continue;
            uint64_t now = monotonicMs();
            if (now >= deadline || !waitFor(fd.get(), POLLOUT, static_cast<int>(deadline - now))) continue;
            // The socket also becomes writable when the attempt has failed, so SO_ERROR has to
            // tell which it was.
            int error = 0;
            socklen_t len = sizeof error;
            if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) continue;
        }
        // Small writes go out at once instead of being held back to be joined with later ones.
        int one = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connection = std::make_shared<TcpConnection>(std::move(fd));
    }
    return connection;
}

} // namespace vunit
