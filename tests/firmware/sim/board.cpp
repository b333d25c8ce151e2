// The simulated board: pins and interrupts, the virtual clock with its
// scheduled events, the serial console and chip identity.
#include <Arduino.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <utility>

#include "fake_board.h"

HardwareSerial Serial;
EspClass ESP;

namespace fake {
void resetEepromBench();
void resetEepromMisuse();
void resetNetworkUnit();
void resetNetworkWorld();
void resetWebServers();

namespace {

// The mode is -1 until the first pinMode of a boot. The level is shared by both sides: drivePin
// sets it from outside, digitalWrite from the sketch.
struct Pin {
    int mode = -1;
    int level = LOW;
    void (*handler)() = nullptr;
    int edgeMode = 0;
};

std::array<Pin, FAKE_GPIO_COUNT> pins;
// What millis() returns: 32 bits wide, back to 0 at each board reset, and free to be set by a
// test.
uint32_t clockMs = 0;
// Time outside the unit, which resetBoard leaves running. Events are keyed by it, so one scheduled
// before a restart still comes due after it.
uint64_t worldMs = 0;
bool irqEnabled = true;
bool inHandler = false;
std::vector<void (*)()> pendingHandlers;
std::function<void()> maskHook;

// Lines held at a level from outside (a button pressed), by pin.
std::map<int, int> heldLines;

// Scheduled events by world time, then by the order they were made.
std::multimap<uint64_t, std::function<void()>> events;

std::vector<std::string> lines;
std::vector<uint32_t> lineTimes;
std::string partial;
unsigned long baud = 0;

uint32_t chipId = 0x00C0FFEE;
uint64_t efuseMac = 0x0000A4CF12345678ULL;

int badPins = 0;
int isrOutput = 0;
int claimedUses = 0;
int stackMisuses = 0;
// Pins a peripheral took over since boot (SPI's lines, the W5500's select).
std::vector<std::pair<int, std::string>> claims;

// The sketch driving a pin a peripheral owns: on the board the peripheral
// loses its line (and an input there sees its traffic).
void checkUnclaimed(int pin, const char* what) {
    for (const auto& [claimed, owner] : claims) {
        if (claimed != pin) continue;
        claimedUses++;
        ADD_FAILURE() << what << " on GPIO" << pin << ", which " << owner << " owns";
    }
}

Pin* pinAt(int pin) {
    if (!boardHasGpio(pin)) {
        badPins++;
        return nullptr;
    }
    return &pins[pin];
}

// While the flag is up, serial output counts as a side effect of an interrupt handler.
void runHandler(void (*handler)()) {
    inHandler = true;
    handler();
    inHandler = false;
}

// Moves both clocks on by ms, running every event that falls due on the way
// at its own time.
void passTime(uint32_t ms) {
    uint64_t end = worldMs + ms;
    for (;;) {
        // Fetched anew in each round, because the action just run may have added or removed
        // events. Moving on by 100 ms with an event due in 30 ms gives a step of 30, the action,
        // then the last 70 after the loop.
        auto next = events.begin();
        if (next == events.end() || next->first > end) break;
        uint64_t due = std::max(next->first, worldMs);
        clockMs += static_cast<uint32_t>(due - worldMs);
        worldMs = due;
        // Taken out of the list before it runs, so the action may itself schedule events or let
        // time pass without running twice.
        auto action = std::move(next->second);
        events.erase(next);
        action();
    }
    clockMs += static_cast<uint32_t>(end - worldMs);
    worldMs = end;
}

} // namespace

bool boardHasGpio(int pin) {
    if (pin < 0 || pin >= FAKE_GPIO_COUNT) return false;
    if (pin >= 6 && pin <= 11) return false;  // the module's flash chip
#if defined(ESP32)
    return pin != 20 && pin != 24 && (pin < 28 || pin > 31);
#else
    return pin <= 16;
#endif
}

// Clears what a reboot loses. Held lines, scheduled events, chip identity and misuse counters
// stay; the first two are cleared by resetWorld.
void resetBoard() {
    pins = {};
    clockMs = 0;
    irqEnabled = true;
    inHandler = false;
    pendingHandlers.clear();
    maskHook = nullptr;
    lines.clear();
    lineTimes.clear();
    partial.clear();
    baud = 0;
    resetEepromBench();
    resetWebServers();
    resetNetworkUnit();
    claims.clear();
}

void resetWorld() {
    events.clear();
    heldLines.clear();
    resetNetworkWorld();
}

uint32_t now() { return clockMs; }
uint64_t worldNow() { return worldMs; }
// Moves the unit's clock alone: no event falls due, and events already scheduled keep their
// distance.
void setMillis(uint32_t ms) { clockMs = ms; }
void advanceMillis(uint32_t ms) { passTime(ms); }

void after(uint32_t ms, std::function<void()> action) { events.emplace(worldMs + ms, std::move(action)); }
// The unsigned difference works across the wrap: for clock 5 at 0xFFFFFFFB the action comes 10 ms
// later. A time that has just passed would mean almost a full turn of the clock.
void at(uint32_t clock, std::function<void()> action) { after(static_cast<uint32_t>(clock - clockMs), std::move(action)); }

const std::vector<std::string>& serialLines() { return lines; }
const std::vector<uint32_t>& serialLineTimes() { return lineTimes; }
std::string serialPartialLine() { return partial; }
unsigned long serialBaud() { return baud; }
void clearSerial() {
    lines.clear();
    lineTimes.clear();
    partial.clear();
}

int pinModeOf(int pin) { return pin >= 0 && pin < FAKE_GPIO_COUNT ? pins[pin].mode : -1; }

int pinLevel(int pin) {
    if (pin < 0 || pin >= FAKE_GPIO_COUNT) throw std::out_of_range("no such GPIO on this board");
    return pins[pin].level;
}

void drivePin(int pin, int level) {
    if (pin < 0 || pin >= FAKE_GPIO_COUNT) throw std::out_of_range("no such GPIO on this board");
    Pin& p = pins[pin];
    int old = p.level;
    p.level = level ? HIGH : LOW;
    // Without a change of level there is no edge, so driving a pin to the level it already has
    // never calls its handler.
    if (old == p.level || !p.handler) return;
    bool rising = p.level == HIGH;
    bool matches = p.edgeMode == CHANGE || (rising && p.edgeMode == RISING) || (!rising && p.edgeMode == FALLING);
    if (!matches) return;
    if (irqEnabled)
        runHandler(p.handler);
    else
        pendingHandlers.push_back(p.handler);
}

// Takes effect at the next pinMode of that pin as an input, not at once; drivePin is the one that
// changes the level immediately.
void holdPin(int pin, int level) { heldLines[pin] = level ? HIGH : LOW; }
void releasePin(int pin) { heldLines.erase(pin); }

bool interruptAttached(int pin) { return pin >= 0 && pin < FAKE_GPIO_COUNT && pins[pin].handler != nullptr; }
int interruptMode(int pin) { return interruptAttached(pin) ? pins[pin].edgeMode : 0; }
bool interruptsEnabled() { return irqEnabled; }
void onInterruptsMasked(std::function<void()> hook) { maskHook = std::move(hook); }

void setChipId(uint32_t id) { chipId = id; }
void setEfuseMac(uint64_t mac) { efuseMac = mac; }

// Also removes the flash write hook, through resetEepromMisuse.
void resetMisuseCounters() {
    badPins = 0;
    claimedUses = 0;
    stackMisuses = 0;
    isrOutput = 0;
    resetEepromMisuse();
}

int badPinAccesses() { return badPins; }
int claimedPinUses() { return claimedUses; }

void claimPin(int pin, const std::string& owner) { claims.emplace_back(pin, owner); }

bool pinClaimed(int pin) {
    for (const auto& c : claims)
        if (c.first == pin) return true;
    return false;
}

void serverBeforeNetworkStack() {
    stackMisuses++;
    ADD_FAILURE() << "a server began before the TCP/IP stack was up (the ESP32 aborts: Invalid mbox)";
}

int serversBeforeNetworkStack() { return stackMisuses; }
int isrSideEffects() { return isrOutput; }

} // namespace fake

using namespace fake;

void pinMode(uint8_t pin, uint8_t mode) {
    checkUnclaimed(pin, "pinMode");
#if defined(ESP32)
    // GPIO 34 to 39 have no output driver: the core's gpio_config refuses
    // the output mode ("can only be input") and the pin stays as it was.
    if (mode == OUTPUT && pin >= 34 && pin <= 39) {
        badPins++;
        return;
    }
#endif
    if (Pin* p = pinAt(pin)) {
        p->mode = mode;
        // A line held from outside stays where it is held; otherwise a pull-up
        // lifts it and a plain input floats (reads low here).
        auto held = heldLines.find(pin);
        if (mode != OUTPUT && held != heldLines.end())
            p->level = held->second;
        else
            p->level = mode == INPUT_PULLUP ? HIGH : (mode == OUTPUT ? p->level : LOW);
    }
}

void digitalWrite(uint8_t pin, uint8_t val) {
    checkUnclaimed(pin, "digitalWrite");
    if (Pin* p = pinAt(pin)) p->level = val ? HIGH : LOW;
}

int digitalRead(uint8_t pin) {
    Pin* p = pinAt(pin);
    return p ? p->level : LOW;
}

void attachInterrupt(uint8_t pin, void (*handler)(void), int mode) {
    checkUnclaimed(pin, "attachInterrupt");
    if (pin >= EXTERNAL_NUM_INTERRUPTS || !boardHasGpio(pin)) {
        badPins++;
        return;
    }
    pins[pin].handler = handler;
    pins[pin].edgeMode = mode;
}

void detachInterrupt(uint8_t pin) {
    if (pin >= EXTERNAL_NUM_INTERRUPTS || !boardHasGpio(pin)) {
        badPins++;
        return;
    }
    pins[pin].handler = nullptr;
    pins[pin].edgeMode = 0;
}

void noInterrupts() {
    // Cleared before the hook runs, so an edge the hook drives is queued, as one arriving in a
    // masked section would be.
    irqEnabled = false;
    if (maskHook) maskHook();
}

void interrupts() {
    irqEnabled = true;
    std::vector<void (*)()> due;
    // Swapped out first, so a handler that leads to new queued edges doesn't change the list being
    // walked. Handlers then run in the order of their edges, once per edge.
    due.swap(pendingHandlers);
    for (auto* handler : due) runHandler(handler);
}

unsigned long millis() { return clockMs; }
// Events due during the wait run inside this call, so the world can change while the sketch
// sleeps.
void delay(unsigned long ms) { passTime(static_cast<uint32_t>(ms)); }
void yield() {}

void HardwareSerial::begin(unsigned long rate) { baud = rate; }

size_t HardwareSerial::write(uint8_t c) {
    if (inHandler) isrOutput++;
    if (c == '\n') {
        // A line is recorded, with its time, only when its newline arrives. Carriage returns are
        // dropped, so "\r\n" ends one line; unfinished text stays in partial.
        lines.push_back(partial);
        lineTimes.push_back(clockMs);
        partial.clear();
    } else if (c != '\r') {
        partial.push_back(static_cast<char>(c));
    }
    return 1;
}

#if defined(ESP32)
uint64_t EspClass::getEfuseMac() { return efuseMac; }
#else
uint32_t EspClass::getChipId() { return chipId; }
#endif

// Throwing leaves the sketch at once, as a real restart would. Nothing boots here: whoever catches
// it must start the unit again.
void EspClass::restart() { throw fake::Restart{}; }
