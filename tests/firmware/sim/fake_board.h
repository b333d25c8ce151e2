// The tests' side of the simulated board: clock and scheduled events, serial
// capture, flash image, pins and interrupt edges, chip identity. A restart of
// the simulated unit is resetBoard() followed by the sketch's setup(); the
// flash image and the world around the unit (fake_network.h, scheduled
// events) survive it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake {

constexpr size_t kFlashSize = 1024;

// Everything of the unit back to power-on except the flash image and the
// chip identity.
void resetBoard();
// The world around the unit back to its empty state: no scheduled events, no
// held lines, no networks (fake_network.h).
void resetWorld();

// The unit's clock (wraps like the board's 32-bit millisecond counter; starts
// at 0 with every boot). setMillis moves it without running events.
uint32_t now();
void setMillis(uint32_t ms);
void advanceMillis(uint32_t ms);
// World time: never wraps or restarts; moves with the unit's clock.
uint64_t worldNow();
// Runs action when the clocks have moved on by ms, or when the unit's clock
// reads clock (from inside delay() or advanceMillis(), as an interrupt or an
// outside event would arrive while the sketch waits).
void after(uint32_t ms, std::function<void()> action);
void at(uint32_t clock, std::function<void()> action);

// Serial console: finished lines, the unit's clock at the end of each, and
// the text after the last line break.
const std::vector<std::string>& serialLines();
const std::vector<uint32_t>& serialLineTimes();
std::string serialPartialLine();
unsigned long serialBaud();
void clearSerial();

// The settings image behind the EEPROM emulation: what a commit wrote, and
// what begin reads (on the ESP8266 the first kFlashSize bytes of the
// settings sector, on the ESP32 the NVS blob "eeprom").
std::array<uint8_t, kFlashSize>& flash();
// The whole chip blank, as esptool's erase_flash leaves it: every byte
// 0xFF, no NVS blob.
void eraseFlash();
// ESP8266: a sector of raw flash outside the settings sector, as
// ESP.flashRead/flashWrite/flashEraseSector reach it (blank until written).
std::array<uint8_t, 4096>& flashSector(uint32_t sector);
// ESP32: an NVS blob by name (EEPROMClass(name)); empty when there is none.
std::vector<uint8_t>& nvsBlob(const std::string& name);
// Since boot: commit() calls of the settings image (EEPROM), and the flash
// erases of the whole chip: on the ESP8266 a sector per settings commit that
// changed something and per flashEraseSector, on the ESP32 an NVS page per
// 126 entries written.
int eepromCommits();
int flashErases();
// Called after every settings commit that changed flash, with the new image
// in flash() (what a power cut right after it would leave); kept until the
// next test.
void onFlashWrite(std::function<void()> hook);

// A flash operation of the unit, as a power cut can fall into it. A settings
// commit on the ESP8266 is an Erase of the settings sector, then a Write.
struct FlashOp {
    enum Kind { Erase, Write, NvsWrite } kind = Write;
    uint32_t address = 0;  // Erase and Write: where on the chip
    size_t size = 0;
    std::string blob;  // NvsWrite: the blob's name
};
// Where the power goes: not at all, before the operation, half-way through
// it (half the sector erased, the first half of the bytes programmed; NVS
// keeps its old value), or right after it.
enum class Cut { No, Before, Halfway, After };
// Asked before each flash operation, until the next test. A cut leaves the
// flash as it stands and throws PowerCut from the operation.
void onFlashOp(std::function<Cut(const FlashOp&)> decide);
struct PowerCut {};

// Pins the module brings out and the chip has: not GPIO 6 to 11 (flash),
// on the ESP8266 nothing above 16, on the ESP32 not 20, 24 or 28 to 31.
bool boardHasGpio(int pin);
// Pins. mode is -1 until pinMode was called.
int pinModeOf(int pin);
int pinLevel(int pin);
// Drives an input line from outside. A change is an edge; an attached handler
// of the matching kind runs at once, or when interrupts are unmasked.
void drivePin(int pin, int level);
// Holds an input line at a level from outside, across restarts (a button
// kept pressed), until releasePin or resetWorld.
void holdPin(int pin, int level);
void releasePin(int pin);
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
int badPinAccesses();       // pin the board lacks (or flash), an interrupt on one that has none, or an
                            // output on one without output driver (ESP32 GPIO 34 to 39)
int badEepromAccesses();    // address outside the opened EEPROM size
int isrSideEffects();       // serial output from inside an interrupt handler
// Each of these also fails the running test where it happens.
int claimedPinUses();             // pinMode, digitalWrite or attachInterrupt on a pin a peripheral owns
int serversBeforeNetworkStack();  // ESP32: a server begun before WiFi brought the TCP/IP stack up

// Peripherals taking pins (SPI.begin its lines, the Ethernet library the
// W5500's select), until the next boot.
void claimPin(int pin, const std::string& owner);
bool pinClaimed(int pin);
// Counts and reports a server begun before the network stack is up.
void serverBeforeNetworkStack();

// Thrown by ESP.restart().
struct Restart {};

} // namespace fake
