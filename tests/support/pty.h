// A pseudo-terminal pair standing for a board's serial port (POSIX only):
// `port` is the path the code under test opens; the test writes the board's
// console on the other end. The board side is held open in raw mode, so
// bytes written before the code opens it wait there unchanged, and closing
// the other end makes the port go away.
#pragma once
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

struct Pty {
    int master = -1;
    int held = -1;
    std::string port;

    Pty() {
        // Close-on-exec: a child (the worker) holding an end would keep the
        // port from going away.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        port = ptsname(master);
        held = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        tcgetattr(held, &tio);
        cfmakeraw(&tio);
        tcsetattr(held, TCSANOW, &tio);
    }
    ~Pty() {
        closeBoardEnd();
        if (held >= 0) ::close(held);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    void write(const std::string& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void closeBoardEnd() {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

#endif
