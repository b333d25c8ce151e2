#include "events.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "clock.h"

namespace vunit {

namespace {

KeyHandler keyHandler;
int listener = -1;
bool listenerReady = false;
bool stdinOpen = true;
std::string typed;
volatile sig_atomic_t stopSignal = 0;

// A stop signal arrives at any moment; it is acted on in the next wait, at
// most this long after.
constexpr int kSlice = 100;

void onStopSignal(int) { stopSignal = 1; }

void hand(const Result<KeyCommand>& command) {
    if (keyHandler) keyHandler(command);
}

void takeStopSignal() {
    if (!stopSignal) return;
    stopSignal = 0;
    Result<KeyCommand> quit;
    quit.value.kind = KeyCommand::Quit;
    hand(quit);
}

// Reads what standard input has (poll said it has something) and hands on
// each complete line. At the end of input a last unfinished line counts too;
// the unit then runs on without keys.
void readKeys() {
    char buf[512];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        stdinOpen = false;
        if (!typed.empty()) {
            std::string last;
            last.swap(typed);
            hand(parseKeyLine(last));
        }
        return;
    }
    typed.append(buf, static_cast<size_t>(n));
    for (size_t lf; (lf = typed.find('\n')) != std::string::npos;) {
        std::string line = typed.substr(0, lf);
        typed.erase(0, lf + 1);
        hand(parseKeyLine(line));
    }
    // Nobody types a line this long: drop it rather than keep it.
    if (typed.size() > 4096) {
        typed.clear();
        Result<KeyCommand> tooLong;
        tooLong.err = Error("a line of more than 4096 characters was dropped");
        hand(tooLong);
    }
}

} // namespace

void setKeyHandler(KeyHandler handler) { keyHandler = std::move(handler); }

void setListener(int fd) {
    listener = fd;
    listenerReady = fd >= 0;  // what came before the first wait
}

bool connectionWaiting() { return listenerReady; }

void connectionsTaken() { listenerReady = false; }

void installSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: poll returns at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool waitFor(int fd, short events, int timeoutMs) {
    uint64_t deadline = monotonicMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    for (;;) {
        takeStopSignal();
        pollfd fds[3];
        int count = 0;
        int fdIndex = -1, keysIndex = -1, listenerIndex = -1;
        if (fd >= 0) {
            fds[count] = {fd, events, 0};
            fdIndex = count++;
        }
        if (stdinOpen) {
            fds[count] = {STDIN_FILENO, POLLIN, 0};
            keysIndex = count++;
        }
        if (listener >= 0 && !listenerReady) {
            fds[count] = {listener, POLLIN, 0};
            listenerIndex = count++;
        }
        uint64_t now = monotonicMs();
        int wait = now >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, kSlice));
        int ready = ::poll(fds, static_cast<nfds_t>(count), wait);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && listenerIndex >= 0 && fds[listenerIndex].revents) listenerReady = true;
        if (ready > 0 && keysIndex >= 0 && fds[keysIndex].revents) readKeys();
        if (ready > 0 && fdIndex >= 0 && fds[fdIndex].revents) return true;
        if (monotonicMs() >= deadline) {
            takeStopSignal();
            return false;
        }
    }
}

} // namespace vunit
