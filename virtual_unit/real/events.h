// Waiting, the virtual unit's way. Whenever the firmware waits (delay, a
// connection, an answer), the keys typed on standard input are taken and
// handed to the key handler at once, as a board's interrupts come while its
// loop waits; a stop signal (Ctrl-C, SIGTERM) becomes the key q.
#pragma once

#include <functional>

#include "keys.h"

namespace vunit {

// Called for every complete line typed; it may throw (a restart, quitting),
// which leaves the wait that called it.
typedef std::function<void(const Result<KeyCommand>&)> KeyHandler;
void setKeyHandler(KeyHandler handler);

// SIGINT and SIGTERM stop the unit through the key handler; SIGPIPE is
// ignored (a peer that goes away is a failed write, not the end).
void installSignalHandlers();

// Waits up to timeoutMs for fd to be ready for events (POLLIN, POLLOUT),
// taking keys meanwhile. fd -1 only waits. True when fd is ready.
bool waitFor(int fd, short events, int timeoutMs);

// The web server's listening socket. Waits also notice a connection coming
// in and remember it until the server has taken what waits, so that the
// firmware's loop, which asks the server on every pass, costs a system call
// only when there is something to take.
void setListener(int fd);
bool connectionWaiting();
void connectionsTaken();

} // namespace vunit
