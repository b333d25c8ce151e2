// The virtual board: pins and interrupts, the millisecond clock, the serial
// console and the chip. Relay and LED changes are reported as they happen;
// pulses typed at the keyboard arrive as edges on the coin or bill input.
#include <Arduino.h>

#include <array>
#include <string>
#include <vector>

#include "clock.h"
#include "console.h"
#include "events.h"
#include "machine.h"

HardwareSerial Serial;
EspClass ESP;

namespace vunit {

namespace {

struct Pin {
    int mode = -1;  // -1 until pinMode
    int level = LOW;
    void (*handler)() = nullptr;
    int edge = 0;
};

struct Board {
    std::array<Pin, FAKE_GPIO_COUNT> pins;
    bool interruptsOn = true;
    std::vector<void (*)()> pending;  // edges that came while interrupts were masked
    bool setupHeld = false;           // during this boot
    bool holdAtNextBoot = false;
    UnitClock clock;
    LineCollector serial;
    // When each input (coin, bill) last pulsed on the unit's clock; the
    // firmware's debounce counts from its boot, so 0 at boot.
    uint32_t lastPulse[2] = {0, 0};
};

Board board;

bool validPin(int pin) { return pin >= 0 && pin < FAKE_GPIO_COUNT; }

std::string gpioName(int pin) { return "GPIO" + std::to_string(pin); }

// The functions a pin has now, with whether a level means on for each.
void reportLevel(int pin, int level, const char* why) {
    const Build& build = machine().build;
    PinRoles roles = machine().sketch.roles();
    std::string where = "(" + gpioName(pin) + (level == HIGH ? " high" : " low") + why + ")";
    bool named = false;
    auto report = [&](const char* function, bool activeLow) {
        bool on = (level == HIGH) != activeLow;
        say(std::string(function) + (on ? " ON " : " OFF ") + where);
        named = true;
    };
    if (pin == roles.relay) report("relay", build.relayActiveLow);
    if (pin == roles.insertLed) report("insert-coin LED", build.ledActiveLow);
    if (pin == roles.powerLed) report("power LED", build.ledActiveLow);
    if (!named) say(gpioName(pin) + (level == HIGH ? " high" : " low"));
}

void runHandler(void (*handler)()) {
    if (board.interruptsOn)
        handler();
    else
        board.pending.push_back(handler);
}

// An edge from outside on an input line.
void drive(int pin, int level) {
    Pin& p = board.pins[pin];
    if (p.level == level) return;
    p.level = level;
    if (!p.handler) return;
    bool rising = level == HIGH;
    if (p.edge == CHANGE || (rising && p.edge == RISING) || (!rising && p.edge == FALLING)) runHandler(p.handler);
}

} // namespace

void resetBoard(const char* why) {
    // At a reset every pin lets go: what was lit or switched goes off.
    std::string reason = std::string(", ") + why;
    for (int pin = 0; pin < FAKE_GPIO_COUNT; pin++) {
        const Pin& p = board.pins[pin];
        if (p.mode == OUTPUT && p.level == HIGH) reportLevel(pin, LOW, reason.c_str());
    }
    board.serial.flush();
    board.pins = {};
    board.interruptsOn = true;
    board.pending.clear();
    board.setupHeld = board.holdAtNextBoot;
    board.holdAtNextBoot = false;
    board.clock.boot();
    board.lastPulse[0] = board.lastPulse[1] = 0;
}

void endOfBoot() { board.setupHeld = false; }

void holdSetupButton() {
    int pin = machine().sketch.roles().setup;
    if (!validPin(pin)) {
        say("this unit has no setup button (its pin is Disabled): s does nothing");
        return;
    }
    board.holdAtNextBoot = true;
    say("setup button (" + gpioName(pin) + ") held for the next restart: r restarts");
}

void pulseInput(bool bill, long count) {
    const char* input = bill ? "bill" : "coin";
    PinRoles roles = machine().sketch.roles();
    int pin = bill ? roles.bill : roles.coin;
    if (!validPin(pin)) {
        say(std::string("this unit has no ") + input + " input (its pin is Disabled)");
        return;
    }
    const Build& build = machine().build;
    int active = build.pulseActiveLow ? LOW : HIGH;
    int idle = active == HIGH ? LOW : HIGH;
    // A person types faster than the firmware's debounce lets pulses in, and
    // a burst of 250 comes in one go: each pulse comes one debounce interval
    // and a millisecond after the one before, on the unit's clock, which is
    // moved on where the PC's has not got that far. The firmware sees what a
    // real acceptor does while its loop is busy.
    uint32_t spacing = build.debounceMs + 1;
    uint32_t& last = board.lastPulse[bill ? 1 : 0];
    uint64_t moved = 0;
    for (long i = 0; i < count; i++) {
        uint32_t since = board.clock.millis() - last;
        if (since < spacing) {
            board.clock.moveOn(spacing - since);
            moved += spacing - since;
        }
        drive(pin, idle);
        drive(pin, active);
        drive(pin, idle);
        last = board.clock.millis();
    }
    std::string line = std::string(input) + ": " + std::to_string(count) + (count == 1 ? " pulse on " : " pulses on ") +
                       gpioName(pin);
    if (!board.pins[pin].handler) line += ", which counts nothing now";
    if (moved >= 1000)
        line += " (the unit's clock moved on " + std::to_string(moved / 1000) + "." + std::to_string(moved % 1000 / 100) +
                " s, the time an acceptor takes for them)";
    say(line);
}

} // namespace vunit

using vunit::board;

void pinMode(uint8_t pin, uint8_t mode) {
    if (!vunit::validPin(pin)) return;
    vunit::Pin& p = board.pins[pin];
    p.mode = mode;
    // An output keeps the level last written; a pull-up lifts an input, a
    // plain input reads low (nothing drives it).
    if (mode == INPUT_PULLUP) p.level = HIGH;
    else if (mode == INPUT) p.level = LOW;
}

void digitalWrite(uint8_t pin, uint8_t val) {
    if (!vunit::validPin(pin)) return;
    vunit::Pin& p = board.pins[pin];
    int level = val ? HIGH : LOW;
    if (p.level == level) return;
    p.level = level;
    if (p.mode == OUTPUT) vunit::reportLevel(pin, level, "");
}

int digitalRead(uint8_t pin) {
    if (!vunit::validPin(pin)) return LOW;
    if (board.setupHeld && pin == vunit::machine().sketch.roles().setup) return LOW;  // pressed
    return board.pins[pin].level;
}

void attachInterrupt(uint8_t pin, void (*handler)(void), int mode) {
    if (!vunit::validPin(pin)) return;
    board.pins[pin].handler = handler;
    board.pins[pin].edge = mode;
}

void detachInterrupt(uint8_t pin) {
    if (!vunit::validPin(pin)) return;
    board.pins[pin].handler = nullptr;
    board.pins[pin].edge = 0;
}

void noInterrupts() { board.interruptsOn = false; }

void interrupts() {
    board.interruptsOn = true;
    std::vector<void (*)()> due;
    due.swap(board.pending);
    for (auto* handler : due) handler();
}

unsigned long millis() { return board.clock.millis(); }

void delay(unsigned long ms) { vunit::waitFor(-1, 0, static_cast<int>(std::min<unsigned long>(ms, 1u << 30))); }

void yield() { vunit::waitFor(-1, 0, 0); }

void HardwareSerial::begin(unsigned long) {}

size_t HardwareSerial::write(uint8_t c) {
    board.serial.put(static_cast<char>(c));
    return 1;
}

#if defined(ESP32)
// The factory MAC, first byte lowest, as the ESP32 core gives it.
uint64_t EspClass::getEfuseMac() {
    uint64_t value = 0;
    for (int i = 5; i >= 0; i--) value = (value << 8) | vunit::machine().state.mac[i];
    return value;
}
#else
// The ESP8266's chip id: the last three bytes of its MAC.
uint32_t EspClass::getChipId() {
    const auto& mac = vunit::machine().state.mac;
    return (static_cast<uint32_t>(mac[3]) << 16) | (static_cast<uint32_t>(mac[4]) << 8) | mac[5];
}
#endif

void EspClass::restart() {
    vunit::say("the firmware restarts the unit");
    throw vunit::RestartRequest{};
}
