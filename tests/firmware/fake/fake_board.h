// The tests' side of the fake board: clock, serial capture, flash image,
// pins and interrupt edges, chip identity. A restart of the simulated unit is
// resetBoard() followed by the sketch's setup(); the flash image survives it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake {

constexpr size_t kFlashSize = 1024;

// Everything back to power-on except the flash image and the chip identity.
void resetBoard();

// Clock (wraps like the board's 32-bit millisecond counter).
uint32_t now();
void setMillis(uint32_t ms);
void advanceMillis(uint32_t ms);

// Serial console: finished lines, and the text after the last line break.
const std::vector<std::string>& serialLines();
std::string serialPartialLine();
unsigned long serialBaud();
void clearSerial();

// Flash behind the EEPROM emulation: what a commit wrote, and what begin reads.
std::array<uint8_t, kFlashSize>& flash();
void eraseFlash();  // every byte 0xFF, as a blank chip
int eepromCommits();

// Pins. mode is -1 until pinMode was called.
int pinModeOf(int pin);
int pinLevel(int pin);
// Drives an input line from outside. A change is an edge; an attached handler
// of the matching kind runs at once, or when interrupts are unmasked.
void drivePin(int pin, int level);
bool interruptAttached(int pin);
int interruptMode(int pin);
bool interruptsEnabled();
// Called every time the sketch masks interrupts (to fire edges inside the
// masked window).
void onInterruptsMasked(std::function<void()> hook);

// Chip identity, kept across resetBoard().
void setChipId(uint32_t id);
void setEfuseMac(uint64_t mac);

// Misuse the real board would punish; tests expect these to stay 0. They
// count across resetBoard() until resetMisuseCounters().
void resetMisuseCounters();
int badPinAccesses();       // pin outside the board's GPIOs, or an interrupt on one
int badEepromAccesses();    // address outside the opened EEPROM size
int isrSideEffects();       // serial output from inside an interrupt handler

// Thrown by ESP.restart().
struct Restart {};

} // namespace fake
