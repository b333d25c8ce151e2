/*
 * Drives a board's serial console through termios, ioctl and poll. open() leaves a raw,
 * non-blocking descriptor in handle_, and resetBoard() and read() return an error without one.
 * read() waits in poll() and then takes a single chunk of what has arrived. Error texts take the
 * port's name from port_, which outlives close().
 */
#include "platform/serial.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

Error sysError(const char* op, const std::string& port, int code) {
    return Error(std::string(op) + " " + port + ": " + std::strerror(code));
}

}  // namespace

SerialPort::~SerialPort() { close(); }

Error SerialPort::open(const std::string& port) {
    close();
    port_ = port;
    // O_NONBLOCK: opening does not wait for a modem's carrier.
    int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        // Judged from the open call alone: a failure to configure the port below leaves the flag
        // false.
        openMayPass_ = code == EACCES || code == EBUSY || code == ENOENT || code == EIO;
        return sysError("open", port, code);
    }
    openMayPass_ = false;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        // Saved first, since close() may overwrite errno.
        int code = errno;
        ::close(fd);
        return sysError("configure", port, code);
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // cfmakeraw sets eight data bits but leaves CSTOPB and CRTSCTS as it found them.
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_iflag &= ~(IXON | IXOFF | INPCK);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        int code = errno;
        ::close(fd);
        return sysError("configure", port, code);
    }
    // Stored only once configured, so a failed open() leaves the port closed.
    handle_ = fd;
    return Error();
}

Error SerialPort::resetBoard() {
    if (handle_ == kNoHandle) return Error("reset " + port_ + ": port not open");
    const int fd = static_cast<int>(handle_);
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    // TIOCMBIC and TIOCMBIS change only the lines named, so RTS keeps its state here.
    if (ioctl(fd, TIOCMBIC, &dtr) != 0) return sysError("reset", port_, errno);
    if (ioctl(fd, TIOCMBIS, &rts) != 0) return sysError("reset", port_, errno);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ioctl(fd, TIOCMBIC, &rts) != 0) return sysError("reset", port_, errno);
    return Error();
}

Result<std::string> SerialPort::read(int timeoutMs) {
    Result<std::string> r;
    if (handle_ == kNoHandle) {
        r.err = Error("read " + port_ + ": port not open");
        return r;
    }
    pollfd p{static_cast<int>(handle_), POLLIN, 0};
    int n = ::poll(&p, 1, timeoutMs);
    if (n < 0) {
        // A signal ends the wait early and looks like a timeout: empty, no error.
        if (errno != EINTR) r.err = sysError("read", port_, errno);
        return r;
    }
    if (n == 0) return r;
    char buf[4096];
    ssize_t got = ::read(static_cast<int>(handle_), buf, sizeof buf);
    if (got > 0) {
        r.value.assign(buf, static_cast<size_t>(got));
    } else if (got == 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // A pseudo-terminal whose other end closed reads as EIO or end of file.
        r.err = got == 0 ? Error("read " + port_ + ": the port went away") : sysError("read", port_, errno);
    } else if (errno != EAGAIN && errno != EINTR) {
        // EAGAIN, possible on a non-blocking descriptor, and EINTR give an empty result instead.
        r.err = sysError("read", port_, errno);
    }
    return r;
}

void SerialPort::close() {
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}
