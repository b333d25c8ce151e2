// Korva Tally Box firmware v3.7.11.
//
// Counts debounced coin and bill pulses, drives the relay and the two LEDs,
// keeps its settings in a 1024-byte EEPROM image, joins the main vending
// unit's network (WiFi, or a W5500 Ethernet module first in LAN builds),
// pairs with the main unit, polls the flags that switch the relay, forwards
// the pulses, and lets the main unit's administration move the six pins over
// HTTP (/api/gpio/apply). Without network settings, with the setup button
// held at boot, or when the main unit refuses to pair it, the unit opens an
// open access point with a setup portal.
//
// One sketch for both boards: the ESP32 core defines ESP32, everything else
// is built as ESP8266 (NodeMCU / WEMOS). Pins and build switches come from
// config_generated.h, which the flasher writes for every flash.

#include <Arduino.h>

#include "config_generated.h"

#if !defined(KORVA_BOARD_MODEL) || !defined(KORVA_PULSE_PIN) || !defined(KORVA_RELAY_PIN) || \
    !defined(KORVA_SETUP_PIN) || !defined(KORVA_INSERT_LED_PIN) || !defined(KORVA_POWER_LED_PIN) || \
    !defined(KORVA_BILL_PIN) || !defined(KORVA_PULSE_DEBOUNCE_MS) || !defined(KORVA_STATUS_POLL_MS) || \
    !defined(KORVA_SERIAL_BAUD) || !defined(KORVA_FLASH_TOKEN)
#error "config_generated.h lacks a required KORVA_ setting; re-run the flasher to regenerate it"
#endif

// Build switches a hand-written header may leave out.
#ifndef KORVA_RELAY_ACTIVE_LOW
#define KORVA_RELAY_ACTIVE_LOW 0
#endif
#ifndef KORVA_PULSE_ACTIVE_LOW
#define KORVA_PULSE_ACTIVE_LOW 0
#endif
#ifndef KORVA_LED_ACTIVE_LOW
#define KORVA_LED_ACTIVE_LOW 0
#endif
#ifndef KORVA_LAN_MODE
#define KORVA_LAN_MODE 0
#endif

#if KORVA_LAN_MODE && !defined(KORVA_LAN_SPI_CS)
#error "config_generated.h lacks KORVA_LAN_SPI_CS, which a LAN build needs; re-run the flasher to regenerate it"
#endif
#if KORVA_LAN_MODE && defined(ESP32) && \
    (!defined(KORVA_LAN_SPI_SCK) || !defined(KORVA_LAN_SPI_MISO) || !defined(KORVA_LAN_SPI_MOSI))
#error "config_generated.h lacks a W5500 bus pin, which an ESP32 LAN build needs; re-run the flasher to regenerate it"
#endif

#if defined(ESP32)
#include <WiFi.h>
#include <WebServer.h>
#else
#include <ESP8266WiFi.h>
#include <ESP8266WebServer.h>
#endif
#include <DNSServer.h>
#include <WiFiUdp.h>
#include <EEPROM.h>

#if KORVA_LAN_MODE
// The ESP8266 WiFi headers and the Ethernet library each define these two
// for their own sockets, neither with a guard. Every WiFi-side header is in
// by now (WiFiUdp.h above included), so the WiFi values go and the Ethernet
// library's take their place without a redefinition.
#undef MAX_SOCK_NUM
#undef UDP_TX_PACKET_MAX_SIZE
#include <SPI.h>
#include <Ethernet.h>
#endif

// The pulse handlers must run from instruction RAM: flash may be busy when
// an edge arrives. Both cores define IRAM_ATTR (the ESP8266 core's older
// ICACHE_RAM_ATTR is deprecated).
#define KORVA_ISR_ATTR IRAM_ATTR

#define KORVA_SETUP_MAGIC "KORVA-TBFW-v3.6"
#define KORVA_GPIO_MAGIC 0x36
#define KORVA_DEFAULT_SERVER "http://10.0.0.1:8080"

// ---------------------------------------------------------------------------
// Settings store: text slots and the GPIO override block in EEPROM.
// Bytes between the slots and from 907 on are reserved and never touched.
// ---------------------------------------------------------------------------

#define EEPROM_SIZE 1024
#define SLOT_LEN 96
#define SLOT_TEXT_MAX (SLOT_LEN - 1)

#define ADDR_DEVICE_KEY 0
#define ADDR_API_KEY 100
#define ADDR_WIFI_SSID 200
#define ADDR_WIFI_PASS 300
#define ADDR_SERVER 420
#define ADDR_PAIRING_KEY 560
#define ADDR_SETUP_MAGIC 700
#define ADDR_FLASH_TOKEN 800
#define ADDR_GPIO_MAGIC 900
#define ADDR_GPIO_RELAY 901
#define ADDR_GPIO_COIN 902
#define ADDR_GPIO_SETUP 903
#define ADDR_GPIO_INSERT_LED 904
#define ADDR_GPIO_POWER_LED 905
#define ADDR_GPIO_BILL 906

// An API key shorter than this counts as none.
#define MIN_API_KEY_LEN 12

String deviceKey;
String apiKey;
String wifiSSID;
String wifiPass;
String korvaServer = KORVA_DEFAULT_SERVER;
String adminPairingKey;

// ---------------------------------------------------------------------------
// Pins. GPIO numbers, -1 for no pin. Always handled in this order.
// ---------------------------------------------------------------------------

#define MAX_GPIO 39
#define PIN_FUNCTION_COUNT 6

int gpioRelayPin = KORVA_RELAY_PIN;
int gpioCoinPin = KORVA_PULSE_PIN;
int gpioSetupPin = KORVA_SETUP_PIN;
int gpioInsertLedPin = KORVA_INSERT_LED_PIN;
int gpioPowerLedPin = KORVA_POWER_LED_PIN;
int gpioBillPin = KORVA_BILL_PIN;

// Indexes into the two tables below.
#define PIN_INDEX_RELAY 0
#define PIN_INDEX_COIN 1
#define PIN_INDEX_SETUP 2
#define PIN_INDEX_INSERT_LED 3
#define PIN_INDEX_POWER_LED 4
#define PIN_INDEX_BILL 5

int *const pinVariables[PIN_FUNCTION_COUNT] = {&gpioRelayPin,     &gpioCoinPin,     &gpioSetupPin,
                                               &gpioInsertLedPin, &gpioPowerLedPin, &gpioBillPin};
const char *const pinKeys[PIN_FUNCTION_COUNT] = {"relay", "coin", "setup", "insert_led", "power_led", "bill"};

// Set at boot when the unit has no pins it can run on: neither a stored pin
// block nor the compiled-in pins pass validatePins. The unit then holds
// still (holdRefusedPins) until it is flashed with pins it can use.
bool pinsRefused = false;

// Shared with the pulse handlers.
volatile int pulseQueue = 0;
volatile uint32_t lastPulseMs = 0;
volatile uint32_t lastBillMs = 0;

#if defined(ESP32)
WebServer setupServer(80);
#else
ESP8266WebServer setupServer(80);
#endif

bool validatePins(String &err);
int refusedPinIndex(String &err);
void initGPIOPins();
void attachGPIOInterrupts();
void detachGPIOInterrupts();
void setLED(int pin, bool on);
void setRelay(bool on);

// ---------------------------------------------------------------------------
// Settings store
// ---------------------------------------------------------------------------

// Flash wears out with every erase, and a commit that changed a byte erases
// (the ESP8266 a whole sector). So a save writes only the bytes that differ
// and commits once, after all of its slots: a power cut leaves the old set or
// the new one, never a mix.

// Writes a slot into the RAM image; true when a byte changed.
bool writeSlot(int addr, const String &value) {
  unsigned int n = value.length();
  if (n > SLOT_TEXT_MAX) n = SLOT_TEXT_MAX;
  const char *text = value.c_str();
  bool changed = false;
  for (unsigned int i = 0; i <= SLOT_TEXT_MAX; i++) {
    uint8_t b = i == 0 ? (uint8_t)n : (i - 1 < n ? (uint8_t)text[i - 1] : 0);
    if (EEPROM.read(addr + i) != b) {
      EEPROM.write(addr + i, b);
      changed = true;
    }
  }
  return changed;
}

// One commit for a save that changed something; none otherwise.
void commitSettings(bool changed) {
  if (changed) EEPROM.commit();
}

void saveString(int addr, const String &value) {
  commitSettings(writeSlot(addr, value));
}

String loadString(int addr) {
  String out;
  uint8_t n = EEPROM.read(addr);
  if (n == 0 || n > SLOT_TEXT_MAX) return out;  // empty, or erased (255)
  for (uint8_t i = 0; i < n; i++) {
    char c = (char)EEPROM.read(addr + 1 + i);
    if (c == 0) break;
    out += c;
  }
  return out;
}

String cleanServer(String text) {
  text.trim();
  if (text.length() == 0) text = KORVA_DEFAULT_SERVER;
  while (text.endsWith("/")) text.remove(text.length() - 1);
  return text;
}

// Writes the cleared slots into the RAM image; the caller commits.
bool writeClearedProvisioning() {
  bool changed = writeSlot(ADDR_API_KEY, "");
  changed |= writeSlot(ADDR_WIFI_SSID, "");
  changed |= writeSlot(ADDR_WIFI_PASS, "");
  changed |= writeSlot(ADDR_SERVER, KORVA_DEFAULT_SERVER);
  changed |= writeSlot(ADDR_PAIRING_KEY, "");
  return changed;
}

void clearProvisioningConfig() {
  commitSettings(writeClearedProvisioning());
}

// A board keeps its network setup across re-flashes of the same build token;
// a blank board, another token or another firmware generation starts over.
void ensureFreshSetupAfterFirmwareUpdate() {
  String magic = loadString(ADDR_SETUP_MAGIC);
  String token = loadString(ADDR_FLASH_TOKEN);
  if (magic == KORVA_SETUP_MAGIC && token == KORVA_FLASH_TOKEN) return;
  Serial.println("New flash token detected; clearing WiFi/API setup and returning to initial setup portal.");
  bool changed = writeClearedProvisioning();
  changed |= writeSlot(ADDR_SETUP_MAGIC, KORVA_SETUP_MAGIC);
  changed |= writeSlot(ADDR_FLASH_TOKEN, KORVA_FLASH_TOKEN);
  commitSettings(changed);
}

String boardChipHex() {
  char buf[17];
#if defined(ESP32)
  uint64_t chip = ESP.getEfuseMac();
  snprintf(buf, sizeof(buf), "%04x%08x", (unsigned int)((chip >> 32) & 0xFFFF), (unsigned int)(chip & 0xFFFFFFFFUL));
#else
  snprintf(buf, sizeof(buf), "%lx", (unsigned long)ESP.getChipId());
#endif
  return String(buf);
}

String generatedDeviceKey() {
  return "tally-box-" + boardChipHex();
}

void loadConfig() {
  ensureFreshSetupAfterFirmwareUpdate();
  deviceKey = loadString(ADDR_DEVICE_KEY);
  apiKey = loadString(ADDR_API_KEY);
  wifiSSID = loadString(ADDR_WIFI_SSID);
  wifiPass = loadString(ADDR_WIFI_PASS);
  korvaServer = cleanServer(loadString(ADDR_SERVER));
  adminPairingKey = loadString(ADDR_PAIRING_KEY);
  if (deviceKey.length() == 0) {
    deviceKey = generatedDeviceKey();
    saveString(ADDR_DEVICE_KEY, deviceKey);
  }
}

// Writes the network slots into the RAM image; the caller commits.
bool writeWiFiConfig(const String &ssid, const String &pass, const String &server, const String &pairKey) {
  wifiSSID = ssid;
  wifiPass = pass;
  korvaServer = cleanServer(server);
  adminPairingKey = pairKey;
  bool changed = writeSlot(ADDR_WIFI_SSID, wifiSSID);
  changed |= writeSlot(ADDR_WIFI_PASS, wifiPass);
  changed |= writeSlot(ADDR_SERVER, korvaServer);
  changed |= writeSlot(ADDR_PAIRING_KEY, adminPairingKey);
  return changed;
}

void saveWiFiConfig(const String &ssid, const String &pass, const String &server, const String &pairKey) {
  commitSettings(writeWiFiConfig(ssid, pass, server, pairKey));
}

// The portal's save: the new network and, since the unit must pair anew on
// it, no API key; one commit for all of it.
void savePortalSetup(const String &ssid, const String &pass, const String &server, const String &pairKey) {
  bool changed = writeWiFiConfig(ssid, pass, server, pairKey);
  apiKey = "";
  changed |= writeSlot(ADDR_API_KEY, "");
  commitSettings(changed);
}

void saveCredentials(const String &key, const String &api) {
  deviceKey = key;
  apiKey = api;
  bool changed = writeSlot(ADDR_DEVICE_KEY, deviceKey);
  changed |= writeSlot(ADDR_API_KEY, apiKey);
  commitSettings(changed);
}

void clearAPIKeyOnly() {
  apiKey = "";
  saveString(ADDR_API_KEY, "");
}

bool hasAPIKey() {
  return apiKey.length() >= MIN_API_KEY_LEN;
}

uint8_t pinToByte(int pin) {
  return pin < 0 ? 255 : (uint8_t)pin;
}

int byteToPin(uint8_t value) {
  return value == 255 ? -1 : (int)value;
}

// Writes one byte into the RAM image when it differs; true when it did.
bool writeByte(int addr, uint8_t value) {
  if (EEPROM.read(addr) == value) return false;
  EEPROM.write(addr, value);
  return true;
}

void saveGPIOConfig() {
  bool changed = writeByte(ADDR_GPIO_MAGIC, KORVA_GPIO_MAGIC);
  changed |= writeByte(ADDR_GPIO_RELAY, pinToByte(gpioRelayPin));
  changed |= writeByte(ADDR_GPIO_COIN, pinToByte(gpioCoinPin));
  changed |= writeByte(ADDR_GPIO_SETUP, pinToByte(gpioSetupPin));
  changed |= writeByte(ADDR_GPIO_INSERT_LED, pinToByte(gpioInsertLedPin));
  changed |= writeByte(ADDR_GPIO_POWER_LED, pinToByte(gpioPowerLedPin));
  changed |= writeByte(ADDR_GPIO_BILL, pinToByte(gpioBillPin));
  commitSettings(changed);
}

// How a refusal names the pin it is about: "relay=GPIO6", "coin=Disabled".
String pinAssignmentText(int index) {
  int pin = *pinVariables[index];
  return String(pinKeys[index]) + "=" + (pin == -1 ? String("Disabled") : "GPIO" + String(pin));
}

// The pins at boot. The compiled-in pins are checked first, with the rules of
// a pin assignment; then a stored block (the main unit's last assignment)
// replaces them when it passes the same checks. One written by an older
// firmware may name a pin this board cannot use, and applying it would leave
// a dead coin input or a unit that never boots: it is ignored. When neither
// passes, pinsRefused is set and the unit is not wired up at all.
void loadGPIOConfig() {
  int compiled[PIN_FUNCTION_COUNT];
  for (int i = 0; i < PIN_FUNCTION_COUNT; i++) compiled[i] = *pinVariables[i];
  String compiledErr;
  int compiledBad = refusedPinIndex(compiledErr);
  bool compiledOk = compiledBad == -1;
  String refusal = compiledOk ? String("") : "Compiled-in GPIO config refused: " + pinAssignmentText(compiledBad) +
                                                 " (" + compiledErr + ")";

  if (EEPROM.read(ADDR_GPIO_MAGIC) == KORVA_GPIO_MAGIC) {
    gpioRelayPin = byteToPin(EEPROM.read(ADDR_GPIO_RELAY));
    gpioCoinPin = byteToPin(EEPROM.read(ADDR_GPIO_COIN));
    gpioSetupPin = byteToPin(EEPROM.read(ADDR_GPIO_SETUP));
    gpioInsertLedPin = byteToPin(EEPROM.read(ADDR_GPIO_INSERT_LED));
    gpioPowerLedPin = byteToPin(EEPROM.read(ADDR_GPIO_POWER_LED));
    gpioBillPin = byteToPin(EEPROM.read(ADDR_GPIO_BILL));
    String err;
    if (validatePins(err)) {
      if (!compiledOk) Serial.println(refusal + "; the stored GPIO config is in force.");
      return;
    }
    for (int i = 0; i < PIN_FUNCTION_COUNT; i++) *pinVariables[i] = compiled[i];
    if (compiledOk) {
      Serial.println("Stored GPIO config ignored (" + err + "); keeping the compiled-in pins.");
    } else {
      Serial.println("Stored GPIO config ignored (" + err + ").");
    }
  }
  if (!compiledOk) {
    pinsRefused = true;
    Serial.println(refusal + "; relay off, pulse inputs and network stopped. Flash again with pins this board can use.");
  }
}

// ---------------------------------------------------------------------------
// Pulse record: what the unit owes the main unit, across a power cut
// ---------------------------------------------------------------------------

// The pulses the main unit has not taken yet, the batch in flight and the
// batch numbers handed out are kept in a record of their own beside the
// settings image, never inside it: on the ESP8266 a commit of the settings
// image erases their flash sector before writing it back, and a power cut
// in between would take the device key and the WiFi settings with it. A
// record is whole or not there; a power cut leaves the one before or the
// one after.
//
// ESP8266: two flash sectors at the end of the free sketch space (where an
// update over the air would be written, which this firmware never does),
// well below the file system and the settings sector. Records are appended
// to the active sector without an erase (programming only turns bits from 1
// to 0), each with a sequence number and a CRC. When the sector is full the
// other one is erased and the next record starts it, so a cut during that
// erase still leaves the newest record in the full one: one erase per 128
// records.
// ESP32: an NVS blob of its own (the ESP32's EEPROM is NVS), which NVS
// replaces whole.

#define MAX_PULSES_PER_REQUEST 100

struct PulseRecord {
  uint32_t nextBatch;   // no batch number from this one on has been used
  uint32_t batch;       // the batch in flight, when batchPulses > 0
  uint8_t batchPulses;  // its pulses; 0: no batch formed
  uint32_t owed;        // every pulse not yet delivered, the batch's included
};

#define PULSE_RECORD_MAGIC 0x3152504BUL  // "KPR1"
#define PULSE_RECORD_WORDS 8             // magic, sequence, the four fields, CRC, 0
#define PULSE_RECORD_BYTES (PULSE_RECORD_WORDS * 4)

uint32_t crc32Of(const uint8_t *data, size_t length) {
  uint32_t crc = 0xFFFFFFFFUL;
  for (size_t i = 0; i < length; i++) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1)));
  }
  return ~crc;
}

// Both boards are little-endian; the record is its words as they lie in memory.
void encodePulseRecord(const PulseRecord &r, uint32_t sequence, uint32_t words[PULSE_RECORD_WORDS]) {
  words[0] = PULSE_RECORD_MAGIC;
  words[1] = sequence;
  words[2] = r.nextBatch;
  words[3] = r.batch;
  words[4] = r.owed;
  words[5] = r.batchPulses;
  words[6] = crc32Of((const uint8_t *)words, 24);
  words[7] = 0;
}

// False for anything but a whole record: erased or never written flash, a
// record cut short by a power cut, another program's bytes.
bool decodePulseRecord(const uint32_t words[PULSE_RECORD_WORDS], PulseRecord &r, uint32_t &sequence) {
  if (words[0] != PULSE_RECORD_MAGIC || words[7] != 0 || words[6] != crc32Of((const uint8_t *)words, 24)) return false;
  if (words[5] > MAX_PULSES_PER_REQUEST || words[5] > words[4]) return false;
  if (words[4] > 0 && (words[5] == 0 || words[3] >= words[2])) return false;
  r.nextBatch = words[2];
  r.batch = words[3];
  r.owed = words[4];
  r.batchPulses = (uint8_t)words[5];
  sequence = words[1];
  return true;
}

bool pulseStoreOpen = false;
uint32_t pulseSequence = 0;  // the newest record's

#if defined(ESP32)

EEPROMClass pulseRecordBlob("korva_pulses");

// The newest record into newest; false when there is none.
bool openPulseStore(PulseRecord &newest) {
  pulseStoreOpen = pulseRecordBlob.begin(PULSE_RECORD_BYTES);
  if (!pulseStoreOpen) return false;
  uint32_t words[PULSE_RECORD_WORDS];
  uint8_t *bytes = (uint8_t *)words;
  for (int i = 0; i < PULSE_RECORD_BYTES; i++) bytes[i] = pulseRecordBlob.read(i);
  return decodePulseRecord(words, newest, pulseSequence);
}

bool writePulseStore(const PulseRecord &r) {
  if (!pulseStoreOpen) return false;
  uint32_t words[PULSE_RECORD_WORDS];
  encodePulseRecord(r, pulseSequence + 1, words);
  const uint8_t *bytes = (const uint8_t *)words;
  for (int i = 0; i < PULSE_RECORD_BYTES; i++) pulseRecordBlob.write(i, bytes[i]);
  if (!pulseRecordBlob.commit()) return false;
  pulseSequence++;
  return true;
}

#else

#define PULSE_SECTOR_BYTES 4096
#define PULSE_SLOTS (PULSE_SECTOR_BYTES / PULSE_RECORD_BYTES)

uint32_t pulseSectors[2] = {0, 0};
int pulseActive = 0;    // the sector the next record goes to
int pulseNextSlot = 0;  // and its slot there

uint32_t pulseSlotAddress(int sector, int slot) {
  return pulseSectors[sector] * PULSE_SECTOR_BYTES + (uint32_t)slot * PULSE_RECORD_BYTES;
}

bool slotErased(const uint32_t words[PULSE_RECORD_WORDS]) {
  for (int i = 0; i < PULSE_RECORD_WORDS; i++) {
    if (words[i] != 0xFFFFFFFFUL) return false;
  }
  return true;
}

bool openPulseStore(PulseRecord &newest) {
  // The free sketch space ends where the file system begins.
  uint32_t sketchEnd = (ESP.getSketchSize() + PULSE_SECTOR_BYTES - 1) / PULSE_SECTOR_BYTES * PULSE_SECTOR_BYTES;
  uint32_t freeSpace = ESP.getFreeSketchSpace();
  if (freeSpace < 2 * PULSE_SECTOR_BYTES) return false;
  uint32_t endSector = (sketchEnd + freeSpace) / PULSE_SECTOR_BYTES;
  pulseSectors[0] = endSector - 2;
  pulseSectors[1] = endSector - 1;
  pulseStoreOpen = true;

  bool found = false;
  pulseActive = 0;
  pulseNextSlot = 0;
  for (int sector = 0; sector < 2; sector++) {
    for (int slot = 0; slot < PULSE_SLOTS; slot++) {
      uint32_t words[PULSE_RECORD_WORDS];
      PulseRecord r;
      uint32_t sequence = 0;
      if (!ESP.flashRead(pulseSlotAddress(sector, slot), words, PULSE_RECORD_BYTES)) continue;
      if (!decodePulseRecord(words, r, sequence) || (found && sequence <= pulseSequence)) continue;
      found = true;
      newest = r;
      pulseSequence = sequence;
      pulseActive = sector;
      pulseNextSlot = slot + 1;
    }
  }
  return found;
}

bool writePulseStore(const PulseRecord &r) {
  if (!pulseStoreOpen) return false;
  uint32_t words[PULSE_RECORD_WORDS];
  encodePulseRecord(r, pulseSequence + 1, words);
  // Past slots that are not erased (a record cut short, or bytes of another
  // program), into the next sector when this one is full.
  for (int tries = 0; tries <= 2 * PULSE_SLOTS; tries++) {
    if (pulseNextSlot >= PULSE_SLOTS) {
      // The other sector holds only records older than this one's.
      pulseActive = 1 - pulseActive;
      pulseNextSlot = 0;
      if (!ESP.flashEraseSector(pulseSectors[pulseActive])) return false;
    }
    uint32_t address = pulseSlotAddress(pulseActive, pulseNextSlot);
    uint32_t there[PULSE_RECORD_WORDS];
    if (!ESP.flashRead(address, there, PULSE_RECORD_BYTES)) return false;
    pulseNextSlot++;
    if (!slotErased(there)) continue;
    if (!ESP.flashWrite(address, words, PULSE_RECORD_BYTES)) continue;
    if (!ESP.flashRead(address, there, PULSE_RECORD_BYTES) || memcmp(there, words, PULSE_RECORD_BYTES) != 0) continue;
    pulseSequence++;
    return true;
  }
  return false;
}

#endif

// ---------------------------------------------------------------------------
// Pulse inputs, relay and LEDs
// ---------------------------------------------------------------------------

// Pins outside 0..39 (a stored byte such as 40, or a header's -1) are never
// handed to the core.
bool isGPIO(int pin) {
  return pin >= 0 && pin <= MAX_GPIO;
}

void KORVA_ISR_ATTR onPulse() {
  uint32_t now = millis();
  if ((uint32_t)(now - lastPulseMs) > (uint32_t)KORVA_PULSE_DEBOUNCE_MS) {
    pulseQueue = pulseQueue + 1;
    lastPulseMs = now;
  }
}

void KORVA_ISR_ATTR onBillPulse() {
  uint32_t now = millis();
  if ((uint32_t)(now - lastBillMs) > (uint32_t)KORVA_PULSE_DEBOUNCE_MS) {
    pulseQueue = pulseQueue + 1;
    lastBillMs = now;
  }
}

// Takes every pulse counted so far. Interrupts are masked between the read
// and the clear, so an edge cannot slip in between and be lost.
int takePulses() {
  noInterrupts();
  int pulses = pulseQueue;
  if (pulses > 0) pulseQueue = 0;
  interrupts();
  return pulses;
}

void attachPulseHandler(int pin, void (*handler)(), int edge) {
  int irq = digitalPinToInterrupt(pin);
  if (irq == NOT_AN_INTERRUPT) return;
  attachInterrupt(irq, handler, edge);
}

void detachPulseHandler(int pin) {
  if (!isGPIO(pin)) return;
  int irq = digitalPinToInterrupt(pin);
  if (irq == NOT_AN_INTERRUPT) return;
  detachInterrupt(irq);
}

void attachGPIOInterrupts() {
  int inputMode = KORVA_PULSE_ACTIVE_LOW ? INPUT_PULLUP : INPUT;
  int edge = KORVA_PULSE_ACTIVE_LOW ? FALLING : RISING;
  if (isGPIO(gpioCoinPin)) {
    pinMode(gpioCoinPin, inputMode);
    attachPulseHandler(gpioCoinPin, onPulse, edge);
  }
  if (isGPIO(gpioBillPin)) {
    // GPIO 34 has no internal pull-up on the ESP32; the bill acceptor there
    // brings its own.
    pinMode(gpioBillPin, gpioBillPin == 34 ? INPUT : inputMode);
    attachPulseHandler(gpioBillPin, onBillPulse, edge);
  }
}

void detachGPIOInterrupts() {
  detachPulseHandler(gpioCoinPin);
  detachPulseHandler(gpioBillPin);
}

void initGPIOPins() {
  if (isGPIO(gpioRelayPin)) pinMode(gpioRelayPin, OUTPUT);
  if (isGPIO(gpioInsertLedPin)) pinMode(gpioInsertLedPin, OUTPUT);
  if (isGPIO(gpioPowerLedPin)) pinMode(gpioPowerLedPin, OUTPUT);
  if (isGPIO(gpioSetupPin)) pinMode(gpioSetupPin, INPUT_PULLUP);
  attachGPIOInterrupts();
}

void setLED(int pin, bool on) {
  if (!isGPIO(pin)) return;
  bool high = KORVA_LED_ACTIVE_LOW ? !on : on;
  digitalWrite(pin, high ? HIGH : LOW);
}

void setRelay(bool on) {
  if (isGPIO(gpioRelayPin)) {
    bool high = KORVA_RELAY_ACTIVE_LOW ? !on : on;
    digitalWrite(gpioRelayPin, high ? HIGH : LOW);
  }
  setLED(gpioInsertLedPin, on);
}

// Relay on: the unit is not ready (no working link to the main unit).
void setRelayBootLock() {
  setRelay(true);
}

void setRelayReadyIdle() {
  setRelay(false);
}

// ---------------------------------------------------------------------------
// Pin labels and validation
// ---------------------------------------------------------------------------

// D-label of the board to GPIO; -2 for a D number the board does not have.
int dLabelToGPIO(long d) {
#if defined(ESP32)
  if (d < -1 || d > MAX_GPIO) return -2;
  return (int)d;
#else
  static const int8_t dPins[9] = {16, 5, 4, 0, 2, 14, 12, 13, 15};
  if (d < 0 || d > 8) return -2;
  return dPins[d];
#endif
}

// The words for "no pin", as a label reads once trimmed, upper-cased and
// without spaces. Main units send any of them.
#define NO_PIN_WORD_COUNT 7
extern const char *const noPinWords[NO_PIN_WORD_COUNT];
const char *const noPinWords[NO_PIN_WORD_COUNT] = {"DISABLED", "DISABLE", "NONE", "OFF", "N/A", "NA", "-"};

// Reads a label such as "D5", "GPIO12", "12" or "Disabled". Labels that
// cannot be read give fallbackPin, so a typo keeps the pin in force.
int parsePinLabel(const String &raw, int fallbackPin) {
  String label = raw;
  label.trim();
  label.toUpperCase();
  label.replace(" ", "");
  if (label.length() == 0) return fallbackPin;
  for (int i = 0; i < NO_PIN_WORD_COUNT; i++) {
    if (label == noPinWords[i]) return -1;
  }
  if (label.startsWith("GPIO")) {
    long n = label.substring(4).toInt();
    return (n >= 0 && n <= MAX_GPIO) ? (int)n : fallbackPin;
  }
  if (label.startsWith("D")) {
    int pin = dLabelToGPIO(label.substring(1).toInt());
    return pin >= -1 ? pin : fallbackPin;
  }
  long n = label.toInt();
  return (n >= 0 && n <= MAX_GPIO) ? (int)n : fallbackPin;
}

bool validPinForOutput(int pin) {
  if (pin == -1) return true;
#if defined(ESP32)
  if (pin >= 34 && pin <= 39) return false;  // input-only on the ESP32
#endif
  return isGPIO(pin);
}

#if KORVA_LAN_MODE
#ifndef KORVA_LAN_SPI_RST
#define KORVA_LAN_SPI_RST -1
#endif
// The W5500's lines: the ESP8266's hardware SPI is fixed on GPIO14 (SCK),
// 12 (MISO) and 13 (MOSI); the ESP32 takes the header's. CS and RST (when
// set) come from the header on both.
#if defined(ESP32)
const int lanBusPins[5] = {KORVA_LAN_SPI_SCK, KORVA_LAN_SPI_MISO, KORVA_LAN_SPI_MOSI, KORVA_LAN_SPI_CS,
                           KORVA_LAN_SPI_RST};
#else
const int lanBusPins[5] = {14, 12, 13, KORVA_LAN_SPI_CS, KORVA_LAN_SPI_RST};
#endif
const char *const lanBusReasons[5] = {"the W5500 bus's SCK", "the W5500 bus's MISO", "the W5500 bus's MOSI",
                                      "the W5500 bus's CS", "the W5500 bus's RST"};
#endif

bool isOutputIndex(int index) {
  return index == PIN_INDEX_RELAY || index == PIN_INDEX_INSERT_LED || index == PIN_INDEX_POWER_LED;
}

// Why this board cannot use pin for the function at index at all, or null;
// the checks in the flasher's order. Flash pins leave a unit that never
// boots again; a W5500 line driven or read as a unit pin breaks the Ethernet
// link (and counts its traffic as coins); an input-only pin cannot drive the
// relay or an LED; a coin or bill input without an interrupt never counts; a
// setup button without a pull-up reads pressed at every boot.
const char *boardRefusesPin(int index, int pin) {
  if (pin == -1) return nullptr;
#if defined(ESP32)
  if (pin < 0 || pin > MAX_GPIO || pin == 20 || pin == 24 || (pin >= 28 && pin <= 31)) {
    return "no such GPIO on this chip";
  }
#else
  if (pin < 0 || pin > 16) return "no such GPIO on this chip";
#endif
  if (pin >= 6 && pin <= 11) return "wired to the flash chip";
#if KORVA_LAN_MODE
  for (int i = 0; i < 5; i++) {
    if (lanBusPins[i] != -1 && pin == lanBusPins[i]) return lanBusReasons[i];
  }
#endif
#if defined(ESP32)
  if (isOutputIndex(index) && pin >= 34 && pin <= 39) return "input only";
  if (index == PIN_INDEX_SETUP && pin >= 34 && pin <= 39) return "no pull-up for the setup button";
#else
  if (pin == 16 && (index == PIN_INDEX_COIN || index == PIN_INDEX_BILL)) return "no interrupt on this pin";
  if (index == PIN_INDEX_SETUP && (pin == 15 || pin == 16)) return "no pull-up for the setup button";
#endif
  return nullptr;
}

// The function whose pin stands against the six pins running the unit (the
// first of a conflicting pair), or -1 when they can; the reason in err. The
// output rule's message comes first, as main units know it.
int refusedPinIndex(String &err) {
  int refused = -1;
  const int outputs[3] = {PIN_INDEX_RELAY, PIN_INDEX_INSERT_LED, PIN_INDEX_POWER_LED};
  for (int i = 0; i < 3 && refused == -1; i++) {
    if (!validPinForOutput(*pinVariables[outputs[i]])) {
      refused = outputs[i];
      err = "output pin cannot use input-only GPIO";
    }
  }
  for (int i = 0; i < PIN_FUNCTION_COUNT && refused == -1; i++) {
    int pin = *pinVariables[i];
    const char *why = boardRefusesPin(i, pin);
    if (why) {
      refused = i;
      err = String(pinKeys[i]) + " pin cannot use GPIO" + pin + ": " + why;
    }
  }
  if (refused == -1 && (gpioRelayPin == -1 || gpioCoinPin == -1)) {
    refused = gpioRelayPin == -1 ? PIN_INDEX_RELAY : PIN_INDEX_COIN;
    err = "relay and coin pins cannot be Disabled";
  }
  for (int a = 0; a < PIN_FUNCTION_COUNT && refused == -1; a++) {
    for (int b = a + 1; b < PIN_FUNCTION_COUNT && refused == -1; b++) {
      int pinA = *pinVariables[a];
      if (pinA != -1 && pinA == *pinVariables[b]) {
        refused = a;
        err = String("GPIO conflict: ") + pinKeys[a] + " and " + pinKeys[b];
      }
    }
  }
  return refused;
}

bool validatePins(String &err) {
  return refusedPinIndex(err) == -1;
}

// A unit without pins it can run on: the relay off where its own pin can
// drive it (as on a unit without power), every other pin as the chip came
// up, no pulse handler attached.
void holdRefusedPins() {
  if (gpioRelayPin != -1 && validPinForOutput(gpioRelayPin) && !boardRefusesPin(PIN_INDEX_RELAY, gpioRelayPin)) {
    pinMode(gpioRelayPin, OUTPUT);
    digitalWrite(gpioRelayPin, KORVA_RELAY_ACTIVE_LOW ? HIGH : LOW);
  }
}

// ---------------------------------------------------------------------------
// JSON member reader: first "key", first ':' after it, then a string (escapes
// kept as the escaped character) or a bare value up to ',' or '}'.
// ---------------------------------------------------------------------------

String jsonStringValue(const String &json, const String &key) {
  String needle = "\"" + key + "\"";
  int keyAt = json.indexOf(needle);
  if (keyAt < 0) return "";
  int colon = json.indexOf(':', keyAt + needle.length());
  if (colon < 0) return "";

  unsigned int len = json.length();
  unsigned int i = colon + 1;
  while (i < len) {
    char c = json.charAt(i);
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    i++;
  }
  if (i >= len) return "";

  if (json.charAt(i) != '"') {
    unsigned int end = i;
    while (end < len && json.charAt(end) != ',' && json.charAt(end) != '}') end++;
    return json.substring(i, end);
  }

  String out;
  for (i++; i < len; i++) {
    char c = json.charAt(i);
    if (c == '"') break;
    if (c == '\\') {
      if (++i >= len) break;
      c = json.charAt(i);
    }
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Remote pin assignment: POST /api/gpio/apply
// ---------------------------------------------------------------------------

// Equal length and equal bytes; looks at every byte whatever the first
// difference, so the answer time tells nothing about a key.
bool sameSecret(const String &given, const String &held) {
  if (given.length() != held.length()) return false;
  const char *a = given.c_str();
  const char *b = held.c_str();
  uint8_t diff = 0;
  for (unsigned int i = 0; i < held.length(); i++) diff |= (uint8_t)(a[i] ^ b[i]);
  return diff == 0;
}

#define GPIO_APPLY_PATH "/api/gpio/apply"

String jsonError(const String &message) {
  return "{\"ok\":false,\"error\":\"" + message + "\"}";
}

// The answer to a pin assignment, whichever network carried it.
struct GPIOApplyAnswer {
  int code;
  String body;
};

// One handler for both transports: the WiFi web server's route and the
// W5500's server hand the POST body here.
GPIOApplyAnswer applyGPIORequest(const String &body) {
  if (deviceKey.length() == 0 || !sameSecret(jsonStringValue(body, "device_key"), deviceKey)) {
    return {403, jsonError("invalid device_key")};
  }
  if (!hasAPIKey() || !sameSecret(jsonStringValue(body, "api_key"), apiKey)) {
    return {403, jsonError("invalid api_key")};
  }

  int previous[PIN_FUNCTION_COUNT];
  for (int i = 0; i < PIN_FUNCTION_COUNT; i++) previous[i] = *pinVariables[i];
  for (int i = 0; i < PIN_FUNCTION_COUNT; i++) {
    *pinVariables[i] = parsePinLabel(jsonStringValue(body, pinKeys[i]), previous[i]);
  }

  String err;
  if (!validatePins(err)) {
    for (int i = 0; i < PIN_FUNCTION_COUNT; i++) *pinVariables[i] = previous[i];
    return {400, jsonError(err)};
  }

  // The handlers of the old coin and bill pins go before the new pins are set up.
  detachPulseHandler(previous[PIN_INDEX_COIN]);
  detachPulseHandler(previous[PIN_INDEX_BILL]);
  initGPIOPins();
  saveGPIOConfig();
  setLED(gpioPowerLedPin, true);
  setRelayReadyIdle();

  Serial.print("Remote GPIO applied: relay=");
  Serial.print(gpioRelayPin);
  Serial.print(" coin=");
  Serial.print(gpioCoinPin);
  Serial.print(" setup=");
  Serial.print(gpioSetupPin);
  Serial.print(" insert=");
  Serial.print(gpioInsertLedPin);
  Serial.print(" power=");
  Serial.print(gpioPowerLedPin);
  Serial.print(" bill=");
  Serial.println(gpioBillPin);

  return {200, "{\"ok\":true,\"applied\":true,\"message\":\"GPIO config applied\"}"};
}

void handleGPIOApply() {
  if (setupServer.method() != HTTP_POST) {
    setupServer.send(405, "application/json", jsonError("POST required"));
    return;
  }
  GPIOApplyAnswer answer = applyGPIORequest(setupServer.arg("plain"));
  setupServer.send(answer.code, "application/json", answer.body);
}

#if KORVA_LAN_MODE
// The pin endpoint on the W5500: the WiFi web server listens on the WiFi
// stack only, the W5500 runs its own sockets.
#if defined(ESP32)
// The ESP32 core's Server declares begin(uint16_t port = 0) pure virtual,
// which the Ethernet library's EthernetServer does not implement.
class KorvaEthernetServer : public EthernetServer {
 public:
  explicit KorvaEthernetServer(uint16_t port) : EthernetServer(port) {}
  void begin(uint16_t port = 0) override {
    (void)port;  // the port is the constructor's
    EthernetServer::begin();
  }
};
#else
typedef EthernetServer KorvaEthernetServer;
#endif

KorvaEthernetServer lanServer(80);

// Limits like the WiFi web server's: a request bigger than this, or one that
// has not arrived whole this long after the connection came, is dropped.
#define LAN_REQUEST_MAX 2048
#define LAN_REQUEST_TIMEOUT_MS 5000

void sendLANAnswer(EthernetClient &client, int code, const String &body) {
  const char *reason = code == 200   ? "OK"
                       : code == 400 ? "Bad Request"
                       : code == 403 ? "Forbidden"
                       : code == 404 ? "Not Found"
                       : code == 408 ? "Request Timeout"
                       : code == 413 ? "Payload Too Large"
                                     : "Error";
  String head = String("HTTP/1.1 ") + code + " " + reason + "\r\nContent-Type: application/json\r\nContent-Length: " +
                body.length() + "\r\nConnection: close\r\n\r\n";
  client.print(head);
  client.print(body);
  client.stop();
}

// The value of a header line "Name: value" in head, names compared without
// case; -1 when absent.
long lanContentLength(const String &head) {
  String lower = head;
  lower.toLowerCase();
  int at = lower.indexOf("\r\ncontent-length:");
  if (at < 0) return -1;
  return head.substring(at + 17).toInt();
}

// Serves one connection waiting on the W5500's port 80, if any. Only
// POST /api/gpio/apply is served; anything else is not found, as on WiFi
// where the route is registered for POST only.
void serveLANClient() {
  EthernetClient client = lanServer.available();
  if (!client) return;
  String head;
  String body;
  long contentLength = -1;
  bool headDone = false;
  bool complete = false;
  unsigned int total = 0;
  uint32_t started = millis();
  while ((uint32_t)(millis() - started) < LAN_REQUEST_TIMEOUT_MS) {
    if (!client.available()) {
      if (!client.connected()) break;
      delay(1);
      continue;
    }
    char c = (char)client.read();
    if (++total > LAN_REQUEST_MAX) {
      sendLANAnswer(client, 413, jsonError("request too large"));
      return;
    }
    if (!headDone) {
      head += c;
      if (!head.endsWith("\r\n\r\n")) continue;
      headDone = true;
      contentLength = lanContentLength(head);
      if (contentLength > LAN_REQUEST_MAX) {
        sendLANAnswer(client, 413, jsonError("request too large"));
        return;
      }
      if (contentLength <= 0) {
        complete = true;
        break;
      }
      continue;
    }
    body += c;
    if ((long)body.length() >= contentLength) {
      complete = true;
      break;
    }
  }
  if (!complete) {
    sendLANAnswer(client, 408, jsonError("request timeout"));
    return;
  }
  int firstSpace = head.indexOf(' ');
  int secondSpace = head.indexOf(' ', firstSpace + 1);
  String method = head.substring(0, firstSpace);
  String path = head.substring(firstSpace + 1, secondSpace);
  int query = path.indexOf('?');
  if (query >= 0) path = path.substring(0, query);
  if (firstSpace <= 0 || secondSpace < 0 || method != "POST" || path != GPIO_APPLY_PATH) {
    sendLANAnswer(client, 404, jsonError("not found"));
    return;
  }
  GPIOApplyAnswer answer = applyGPIORequest(body);
  sendLANAnswer(client, answer.code, answer.body);
}
#endif

// The ESP32's TCP/IP stack comes up with WiFi, and a server begun before it
// aborts the board (lwIP's "Invalid mbox"). A LAN build that never started
// WiFi brings the stack up here without joining a network.
void startNetworkStack() {
  if (WiFi.getMode() == WIFI_OFF) WiFi.mode(WIFI_STA);
}

extern bool lanConnected;  // the network link's, below

// Registers the endpoint once; the boot calls it when the network first
// comes up, the loop when that happens only later.
bool runtimeAPIStarted = false;

void startRuntimeAPI() {
  if (runtimeAPIStarted) return;
  runtimeAPIStarted = true;
  startNetworkStack();
  setupServer.on(GPIO_APPLY_PATH, HTTP_POST, handleGPIOApply);
  setupServer.begin();
#if KORVA_LAN_MODE
  // A DHCP start resets the W5500 and its sockets; connectLANOnce begins the
  // server again after each one.
  if (lanConnected) lanServer.begin();
#endif
}

// The web server (the pin endpoint) and, in LAN builds, its twin on the W5500.
void serveEndpoints() {
  setupServer.handleClient();
#if KORVA_LAN_MODE
  serveLANClient();
#endif
}

// ---------------------------------------------------------------------------
// Network link: WiFi station, W5500 Ethernet (LAN builds), form requests
// ---------------------------------------------------------------------------

// Limits on a whole answer, not on the gap between two bytes: a main unit
// that drips its answer must not hold the loop (no polls, pin endpoint
// unanswered) for as long as it likes. The cores' HTTP client restarts its
// timeout with every byte of the head it reads, so both links send their
// requests and read the answers themselves.
#define WIFI_CONNECT_TIMEOUT_MS 4000  // WiFi: connecting to the main unit
#define WIFI_ANSWER_TIMEOUT_MS 4000   // WiFi: the whole answer, from the end of the request
#define RAW_ANSWER_TIMEOUT_MS 5000    // Ethernet: the whole answer, from the end of the request
#define RAW_RESPONSE_MAX 4096
#define LAN_CONNECT_TIMEOUT_MS 6000
#define DHCP_TIMEOUT_MS 4000
#define DHCP_RESPONSE_TIMEOUT_MS 2000

#define REGISTER_PATH "/tally-box/api/register"
#define STATUS_PATH "/tally-box/api/status"
#define PULSE_PATH "/tally-box/api/pulse"

bool lanConnected = false;
uint8_t korvaEthMac[6] = {0x02, 0x4B, 0x4F, 0x52, 0x56, 0x41};
uint32_t wifiLostSince = 0;  // 0: no offline period running

// Once told to join, the radio rejoins by itself after a loss, and a new
// WiFi.begin starts its association over: calling it on every check would
// keep a network that needs longer than the check's wait from ever coming
// back. So it is called again only after WIFI_REJOIN_MS without a link.
#define WIFI_REJOIN_MS 30000
bool wifiBeginCalled = false;
uint32_t lastWiFiBegin = 0;

void wifiPowerSavingOff() {
#if defined(ESP32)
  WiFi.setSleep(false);
#else
  WiFi.setSleepMode(WIFI_NONE_SLEEP);
#endif
}

// The chip number whose low 24 bits end the Ethernet MAC address.
uint32_t chipNumberLow24() {
#if defined(ESP32)
  return (uint32_t)(ESP.getEfuseMac() & 0xFFFFFF);
#else
  return ESP.getChipId() & 0xFFFFFF;
#endif
}

// 02 (a locally administered address), 4B 4F ("KO"), then the chip's own
// three bytes.
void buildEthernetMAC() {
  uint32_t chip = chipNumberLow24();
  korvaEthMac[0] = 0x02;
  korvaEthMac[1] = 0x4B;
  korvaEthMac[2] = 0x4F;
  korvaEthMac[3] = (uint8_t)(chip >> 16);
  korvaEthMac[4] = (uint8_t)(chip >> 8);
  korvaEthMac[5] = (uint8_t)chip;
}

String ethMacString() {
  char buf[18];
  snprintf(buf, sizeof(buf), "%02X:%02X:%02X:%02X:%02X:%02X", korvaEthMac[0], korvaEthMac[1], korvaEthMac[2],
           korvaEthMac[3], korvaEthMac[4], korvaEthMac[5]);
  return String(buf);
}

bool connectWiFiOnce(uint32_t timeoutMs) {
  if (wifiSSID.length() == 0) return false;
  if (WiFi.status() == WL_CONNECTED) return true;
  if (wifiBeginCalled && (uint32_t)(millis() - lastWiFiBegin) < WIFI_REJOIN_MS) return false;

  setRelayBootLock();
  Serial.println("Connecting to main vendo WiFi: " + wifiSSID);
  WiFi.mode(WIFI_STA);
  WiFi.begin(wifiSSID.c_str(), wifiPass.c_str());  // an empty password joins an open network
  wifiBeginCalled = true;
  lastWiFiBegin = millis();
  uint32_t started = millis();
  while (WiFi.status() != WL_CONNECTED && (uint32_t)(millis() - started) < timeoutMs) {
    delay(500);
    Serial.print(".");
  }
  Serial.println();

  if (WiFi.status() != WL_CONNECTED) {
    Serial.println("Main WiFi connection failed.");
    return false;
  }
  Serial.println("Main WiFi IP: " + WiFi.localIP().toString());
  Serial.println("MAC: " + WiFi.macAddress());
  wifiLostSince = 0;
  return true;
}

#if KORVA_LAN_MODE
bool connectLANOnce(uint32_t timeoutMs) {
  if (lanConnected) return true;

  setRelayBootLock();
  buildEthernetMAC();
  Serial.println("Starting W5500 Ethernet (DHCP)...");
#if defined(ESP32)
  SPI.begin(KORVA_LAN_SPI_SCK, KORVA_LAN_SPI_MISO, KORVA_LAN_SPI_MOSI, KORVA_LAN_SPI_CS);
#else
  SPI.begin();  // hardware SPI: SCK GPIO14, MISO GPIO12, MOSI GPIO13
#endif
  Ethernet.init(KORVA_LAN_SPI_CS);

  // An attempt that starts inside the window runs to its own end.
  bool leased = false;
  uint32_t started = millis();
  while ((uint32_t)(millis() - started) < timeoutMs) {
    if (Ethernet.begin(korvaEthMac, DHCP_TIMEOUT_MS, DHCP_RESPONSE_TIMEOUT_MS)) {
      leased = true;
      break;
    }
    delay(500);
    Serial.print("L");
  }
  Serial.println();

  if (!leased) {
    Serial.println("W5500 DHCP failed.");
    lanConnected = false;
    return false;
  }
  if (Ethernet.linkStatus() == LinkOFF) {  // Unknown counts as on
    Serial.println("W5500 link is OFF. Check LAN cable/switch.");
    lanConnected = false;
    return false;
  }
  lanConnected = true;
  if (runtimeAPIStarted) lanServer.begin();
  Serial.println("LAN IP: " + Ethernet.localIP().toString());
  Serial.println("LAN MAC: " + ethMacString());
  wifiLostSince = 0;
  return true;
}
#else
bool connectLANOnce(uint32_t) {
  return false;
}
#endif

bool connectRuntimeNetworkOnce(uint32_t timeoutMs) {
#if KORVA_LAN_MODE
  if (connectLANOnce(LAN_CONNECT_TIMEOUT_MS)) return true;
  Serial.println("LAN unavailable; falling back to WiFi if configured.");
#endif
  return connectWiFiOnce(timeoutMs);
}

#if KORVA_LAN_MODE
// Ethernet.maintain()'s answers for a lease the DHCP server would not
// extend (the library's DHCP_CHECK_RENEW_FAIL and DHCP_CHECK_REBIND_FAIL).
#define LEASE_RENEW_FAILED 1
#define LEASE_REBIND_FAILED 3

// Renews the DHCP lease when it is due. A lease the server would not renew
// or rebind may already belong to another device: the link counts as down
// and the reconnect path leases afresh.
void maintainLANLease() {
  if (!lanConnected) return;
  int result = Ethernet.maintain();
  if (result == LEASE_RENEW_FAILED || result == LEASE_REBIND_FAILED) {
    Serial.println(result == LEASE_RENEW_FAILED ? "W5500 DHCP lease renew failed; LAN link down."
                                                : "W5500 DHCP lease rebind failed; LAN link down.");
    lanConnected = false;
  }
}
#endif

bool networkConnected() {
#if KORVA_LAN_MODE
  if (lanConnected && Ethernet.linkStatus() != LinkOFF) return true;
  lanConnected = false;
#endif
  return WiFi.status() == WL_CONNECTED;
}

String networkMACAddress() {
#if KORVA_LAN_MODE
  if (lanConnected) return ethMacString();
#endif
  return WiFi.macAddress();
}

// Form encoding, byte by byte: letters, digits and - _ . ~ stay, a space
// becomes +, everything else %XX.
String urlEncode(const String &text) {
  static const char hex[] = "0123456789ABCDEF";
  String out;
  const char *bytes = text.c_str();
  unsigned int len = text.length();
  out.reserve(len * 3);
  for (unsigned int i = 0; i < len; i++) {
    uint8_t c = (uint8_t)bytes[i];
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      out += (char)c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

String pairBody(const String &key, const String &value) {
  return urlEncode(key) + "=" + urlEncode(value);
}

// The register answer carries the API key: only the status and pulse answers
// are echoed on the console.
void printRequestResult(const String &path, int code, const String &answer) {
  Serial.println("POST " + path + " code=" + String(code));
  bool echo = path == STATUS_PATH || path == PULSE_PATH;
  if (echo && answer.length() > 0) Serial.println(answer);
}

// Codes of a request that got no HTTP status. -1: nothing of it, or not
// all of it, was written (no connection, a port that names no server, a
// write cut short), so the main unit cannot have taken it. -11: it was
// written in full but no whole answer came back in time; the main unit may
// have acted on it.
#define REQUEST_NOT_SENT -1
#define REQUEST_UNANSWERED -11

bool requestWentOut(int code) {
  return code != REQUEST_NOT_SENT;
}

// The main unit's host and port from korvaServer: a leading "http://" or
// "https://" goes, the text is cut at the first "/"; the port is 80 unless
// one follows a ":" (a port of 0 counts as none).
void mainUnitAddress(String &host, long &port) {
  host = korvaServer;
  if (host.startsWith("http://")) host.remove(0, 7);
  if (host.startsWith("https://")) host.remove(0, 8);
  int slash = host.indexOf('/');
  if (slash >= 0) host.remove(slash);
  port = 80;
  int colon = host.indexOf(':');
  if (colon >= 0) {
    port = host.substring(colon + 1).toInt();
    if (port == 0) port = 80;
    host.remove(colon);
  }
}

// A port outside 1..65535 names no server; it is never wrapped into one.
bool usablePort(long port) {
  return port >= 1 && port <= 65535;
}

// The value of the header name (given in lower case, with its colon) in an
// answer's head, or "" when absent.
String headerValue(const String &head, const char *name) {
  String lower = head;
  lower.toLowerCase();
  String needle = String("\r\n") + name;
  int at = lower.indexOf(needle);
  if (at < 0) return "";
  unsigned int from = at + needle.length();
  int lineEnd = head.indexOf("\r\n", from);
  String value = head.substring(from, lineEnd < 0 ? head.length() : (unsigned int)lineEnd);
  value.trim();
  return value;
}

// Undoes the chunked transfer coding of raw. complete tells whether the
// last chunk (size 0) and the blank line after it have come.
String decodeChunked(const String &raw, bool &complete) {
  String out;
  complete = false;
  unsigned int at = 0;
  while (at < raw.length()) {
    int lineEnd = raw.indexOf("\r\n", at);
    if (lineEnd < 0) break;
    unsigned long size = strtoul(raw.substring(at, lineEnd).c_str(), nullptr, 16);
    at = lineEnd + 2;
    if (size == 0) {
      complete = raw.indexOf("\r\n\r\n", lineEnd) >= 0;  // after any trailers
      break;
    }
    unsigned int left = raw.length() - at;
    if (size > left || left - size < 2) {
      out += raw.substring(at);  // cut short
      break;
    }
    out += raw.substring(at, at + size);
    at += size + 2;  // the CR LF after the chunk
  }
  return out;
}

// What came back for a request, read with a limit on the whole answer.
struct RawAnswer {
  String kept;        // the first RAW_RESPONSE_MAX bytes of the response
  int headEnd;        // where the blank line after the head starts, or -1
  String body;        // the body, its chunked coding undone
  bool whole;         // the answer came in full
  bool counts;        // a status may be read from it
};

// Reads the answer to a request just written, until it is whole, the
// server closes, RAW_RESPONSE_MAX bytes are kept or answerMs have passed.
// Whole: the head has ended and the body is as long as its Content-Length
// says (or its last chunk has come); without either, the server's close
// ends it. An answer still arriving when the time is up, or closed before
// its body was all there, is no answer. Only the first RAW_RESPONSE_MAX
// bytes are ever looked at, so reading stops there: a server that keeps
// sending cannot hold the loop.
RawAnswer readAnswer(Client &client, uint32_t answerMs) {
  RawAnswer a;
  a.kept.reserve(RAW_RESPONSE_MAX);
  a.headEnd = -1;
  a.whole = false;
  a.counts = false;
  long contentLength = -1;
  bool chunked = false;
  bool closed = false;
  uint8_t buf[128];
  uint32_t sentAt = millis();
  while (a.kept.length() < RAW_RESPONSE_MAX && (uint32_t)(millis() - sentAt) <= answerMs) {
    int waiting = client.available();
    if (waiting > 0) {
      size_t want = sizeof(buf);
      if ((size_t)waiting < want) want = (size_t)waiting;
      if (RAW_RESPONSE_MAX - a.kept.length() < want) want = RAW_RESPONSE_MAX - a.kept.length();
      int got = client.read(buf, want);
      for (int i = 0; i < got; i++) a.kept += (char)buf[i];
      if (a.headEnd < 0) {
        a.headEnd = a.kept.indexOf("\r\n\r\n");
        if (a.headEnd >= 0) {
          String head = a.kept.substring(0, a.headEnd + 2);
          String length = headerValue(head, "content-length:");
          if (length.length() > 0) contentLength = length.toInt();
          String coding = headerValue(head, "transfer-encoding:");
          coding.toLowerCase();
          chunked = coding.indexOf("chunked") >= 0;
        }
      }
      if (a.headEnd >= 0 && !chunked && contentLength >= 0 &&
          a.kept.length() - (a.headEnd + 4) >= (unsigned long)contentLength) {
        a.whole = true;
        break;
      }
      if (a.headEnd >= 0 && chunked) {
        bool last = false;
        decodeChunked(a.kept.substring(a.headEnd + 4), last);
        if (last) {
          a.whole = true;
          break;
        }
      }
      continue;
    }
    if (!client.connected()) {
      closed = true;
      break;
    }
    delay(1);
  }
  bool full = a.kept.length() >= RAW_RESPONSE_MAX;
  // Closed by the server: without a length or a coding the close ends the
  // answer; a response without a blank line is taken as it came.
  if (closed && (a.headEnd < 0 || (!chunked && contentLength < 0))) a.whole = true;
  a.counts = a.whole || full;
  if (a.headEnd < 0) {
    a.body = a.kept;
  } else if (chunked) {
    bool last = false;
    a.body = decodeChunked(a.kept.substring(a.headEnd + 4), last);
  } else {
    a.body = a.kept.substring(a.headEnd + 4);
    if (contentLength >= 0 && a.body.length() > (unsigned long)contentLength) a.body.remove(contentLength);
  }
  return a;
}

// The connection failed, or the port names no server: nothing was sent.
String connectFailed(const String &host, long port, int &code) {
  code = REQUEST_NOT_SENT;
  Serial.println("HTTP raw connect failed: " + host + ":" + String(port));
  return "";
}

// A minimal HTTP/1.1 POST over a connected client, then its answer.
String exchangeForm(Client &client, const String &host, const String &path, const String &body, uint32_t answerMs,
                    int &code) {
  String request = "POST " + path + " HTTP/1.1\r\n";
  request += "Host: " + host + "\r\n";
  request += "Content-Type: application/x-www-form-urlencoded\r\n";
  request += "Content-Length: " + String(body.length()) + "\r\n";
  request += "Connection: close\r\n\r\n";
  request += body;
  if (client.write((const uint8_t *)request.c_str(), request.length()) != request.length()) {
    client.stop();
    code = REQUEST_NOT_SENT;  // the main unit cannot have taken a request it did not get whole
    printRequestResult(path, code, "");
    return "";
  }
  RawAnswer answer = readAnswer(client, answerMs);
  client.stop();

  // The status: the three characters after the first space, in the head
  // when there is one.
  String answerBody;
  code = REQUEST_UNANSWERED;  // written in full; what came back (if anything) is no answer
  int space = answer.kept.indexOf(' ');
  if (answer.headEnd >= 0 && space + 4 > answer.headEnd + 2) space = -1;
  if (answer.counts && space >= 0 && answer.kept.length() >= (unsigned int)space + 4) {
    code = answer.kept.substring(space + 1, space + 4).toInt();
    answerBody = answer.body;
  }
  printRequestResult(path, code, answerBody);
  return answerBody;
}

// The WiFi station's connection to the main unit, given up after
// WIFI_CONNECT_TIMEOUT_MS.
bool connectWiFiClient(WiFiClient &client, const String &host, uint16_t port) {
#if defined(ESP32)
  return client.connect(host.c_str(), port, WIFI_CONNECT_TIMEOUT_MS);
#else
  client.setTimeout(WIFI_CONNECT_TIMEOUT_MS);  // the ESP8266 core connects within the stream's timeout
  return client.connect(host.c_str(), port);
#endif
}

// Sends a form to the main unit over the link in use (the W5500 while
// Ethernet is up, else the WiFi station) and answers its body; code gets the
// status, or REQUEST_NOT_SENT or REQUEST_UNANSWERED.
String postForm(const String &path, const String &body, int &code) {
  String host;
  long port;
  mainUnitAddress(host, port);
#if KORVA_LAN_MODE
  if (lanConnected) {
    EthernetClient client;
    if (!usablePort(port) || !client.connect(host.c_str(), (uint16_t)port)) return connectFailed(host, port, code);
    return exchangeForm(client, host, path, body, RAW_ANSWER_TIMEOUT_MS, code);
  }
#endif
  WiFiClient client;
  if (!usablePort(port) || !connectWiFiClient(client, host, (uint16_t)port)) return connectFailed(host, port, code);
  return exchangeForm(client, host, path, body, WIFI_ANSWER_TIMEOUT_MS, code);
}

// True exactly when "key": is followed, after spaces and tabs, by true.
bool jsonBoolValue(const String &json, const String &key) {
  String needle = "\"" + key + "\":";
  int at = json.indexOf(needle);
  if (at < 0) return false;
  unsigned int i = at + needle.length();
  while (i < json.length() && (json.charAt(i) == ' ' || json.charAt(i) == '\t')) i++;
  return json.substring(i, i + 4) == "true";
}

// ---------------------------------------------------------------------------
// Setup portal: open access point, DNS for every name, one web form
// ---------------------------------------------------------------------------

#define DNS_PORT 53
#define SETUP_RESTART_DELAY_MS 1200
#define PORTAL_URL "http://10.0.0.1/"
// A scan blocks the radio for 2-3 s and hops channels, and phones on the
// access point drop off meanwhile: one when the portal starts, then at most
// one per PORTAL_SCAN_MS; pages show the last result.
#define PORTAL_SCAN_MS 30000
// What WiFi allows: a network name of 32 bytes, a passphrase of 64.
#define WIFI_SSID_MAX 32
#define WIFI_PASS_MAX 64

#define REASON_SETUP_PIN "SETUP pin is held. Reconfigure main vendo WiFi here."
#define REASON_NO_SSID "No main vendo WiFi selected yet."
#define REASON_PAIRING_REFUSED \
  "Auto-detect failed or New Device Detection is disabled. Enter Admin Pairing Key here, then save setup."

bool setupPortalRunning = false;
String setupMessage;
String portalScanOptions;  // the options of the last scan
bool portalScanned = false;
uint32_t lastPortalScan = 0;
IPAddress setupIP(10, 0, 0, 1);
DNSServer dnsServer;

String setupAPName() {
  String chip = boardChipHex();
  chip.toUpperCase();
  return "Korva-Tallybox-" + chip;
}

String htmlEscape(const String &text) {
  String out;
  out.reserve(text.length() + 16);
  for (unsigned int i = 0; i < text.length(); i++) {
    char c = text.charAt(i);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

String scanWifiOptionsHtml() {
  int count = WiFi.scanNetworks(false, true);
  String html;
  if (count <= 0) {
    html = "<option value=\"\">No WiFi found - use manual SSID below</option>";
  } else {
    html = "<option value=\"\">Select WiFi SSID</option>";
    for (int i = 0; i < count; i++) {
      String ssid = WiFi.SSID(i);
      if (ssid.length() == 0) continue;  // hidden network
      String shown = htmlEscape(ssid);
      html += "<option value=\"" + shown + "\"";
      if (ssid == wifiSSID) html += " selected";
      html += ">" + shown + " (" + String((long)WiFi.RSSI(i)) + " dBm)</option>";
    }
  }
  WiFi.scanDelete();
  return html;
}

String wifiOptionsHtml() {
  if (!portalScanned || (uint32_t)(millis() - lastPortalScan) >= PORTAL_SCAN_MS) {
    portalScanOptions = scanWifiOptionsHtml();
    portalScanned = true;
    lastPortalScan = millis();
  }
  return portalScanOptions;
}

// The paths phones and PCs fetch to find out whether the network is a
// captive portal (Android, Apple, Windows, Firefox). A redirect tells them
// it is and sends them to the page; nothing is scanned for them.
const char *const CAPTIVE_CHECK_PATHS[] = {"/generate_204",       "/gen_204",           "/hotspot-detect.html",
                                           "/library/test/success.html", "/connecttest.txt", "/ncsi.txt",
                                           "/redirect",           "/fwlink",            "/canonical.html",
                                           "/success.txt"};

void handleCaptiveCheck() {
  setupServer.sendHeader("Location", PORTAL_URL, true);
  setupServer.send(302, "text/plain", "");
}

const char SETUP_PAGE_STYLE[] =
    "body{margin:0;padding:18px;font-family:Arial,sans-serif;background:#07111f;color:#eef}"
    ".card{max-width:520px;margin:0 auto;padding:20px;background:#101b2d;border:1px solid #28405f;"
    "border-radius:18px;box-shadow:0 10px 30px rgba(0,0,0,.45)}"
    "h1{font-size:22px;margin:0 0 10px}"
    ".hint{color:#9fb1c8;font-size:13px}"
    ".warn{color:#ffd479}"
    "label{display:block;font-weight:bold;margin:14px 0 6px}"
    "input,select{width:100%;box-sizing:border-box;padding:11px;font-size:15px;color:#eef;background:#081323;"
    "border:1px solid #344c6d;border-radius:12px}"
    "button{width:100%;margin-top:20px;padding:13px;font-size:16px;font-weight:bold;color:#fff;"
    "background:#1f8cff;border:0;border-radius:12px}";

String pageStart(const char *style) {
  String page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">";
  page += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
  page += "<title>Korva Tally Box Setup</title><style>";
  page += style;
  page += "</style></head><body><div class=\"card\">";
  return page;
}

void handleSetupRoot() {
  String page = pageStart(SETUP_PAGE_STYLE);
  page.reserve(4096);
  page += "<h1>Korva Tally Box Setup</h1>";
  page += "<p class=\"hint\">Choose the main vendo WiFi. Leave Admin Pairing blank when New Device Detection is "
          "enabled.</p>";
  if (setupMessage.length() > 0) page += "<p class=\"warn\">" + htmlEscape(setupMessage) + "</p>";
  page += "<form method=\"POST\" action=\"/save\">";
  page += "<label for=\"ssid\">Main Vendo WiFi SSID</label>";
  page += "<select id=\"ssid\" name=\"ssid\">" + wifiOptionsHtml() + "</select>";
  page += "<label for=\"manual_ssid\">Manual SSID (optional)</label>";
  page += "<input id=\"manual_ssid\" name=\"manual_ssid\" type=\"text\" value=\"" + htmlEscape(wifiSSID) +
          "\" placeholder=\"Use this if SSID is hidden/not listed\">";
  page += "<label for=\"pass\">WiFi Password</label>";
  page += "<input id=\"pass\" name=\"pass\" type=\"password\" value=\"\" placeholder=\"Blank if open WiFi\">";
  page += "<label for=\"pairing\">Admin Pairing (optional fallback)</label>";
  page += "<input id=\"pairing\" name=\"pairing\" type=\"text\" value=\"\" "
          "placeholder=\"Only if auto-detect fails or is disabled\">";
  page += "<button type=\"submit\">Save Setup &amp; Restart</button>";
  page += "</form></div></body></html>";
  setupServer.send(200, "text/html", page);
}

const char SAVED_PAGE_STYLE[] =
    "body{margin:0;padding:22px;font-family:Arial,sans-serif;background:#07111f;color:#eef}"
    ".card{max-width:520px;margin:0 auto;padding:20px;background:#101b2d;border-radius:18px}"
    "h1{font-size:22px;margin:0 0 10px}";

void handleSetupSave() {
  String ssid = setupServer.arg("manual_ssid");
  ssid.trim();
  if (ssid.length() == 0) {
    ssid = setupServer.arg("ssid");
    ssid.trim();
  }
  String pass = setupServer.arg("pass");  // kept as typed: spaces can be part of it
  String server = setupServer.arg("server");
  String pairing = setupServer.arg("pairing");
  pairing.trim();

  if (ssid.length() == 0) {
    setupServer.send(400, "text/plain", "SSID is required. Go back and choose or enter the main vendo WiFi SSID.");
    return;
  }
  // Stored, either would be cut or refused by the radio: the unit would
  // never join.
  if (ssid.length() > WIFI_SSID_MAX) {
    setupServer.send(400, "text/plain",
                     "SSID is longer than 32 bytes, which no WiFi network has. Go back and check the main vendo WiFi "
                     "SSID.");
    return;
  }
  if (pass.length() > WIFI_PASS_MAX) {
    setupServer.send(400, "text/plain",
                     "WiFi password is longer than 64 characters, which WiFi does not allow. Go back and check the "
                     "password.");
    return;
  }

  savePortalSetup(ssid, pass, server, pairing);

  String page = pageStart(SAVED_PAGE_STYLE);
  page += "<h1>Saved</h1><p>Tally Box will restart and connect to <b>" + htmlEscape(ssid) + "</b>.</p>";
  page += "<p>Then check Admin &gt; Tally Box.</p></div></body></html>";
  setupServer.send(200, "text/html", page);
  delay(SETUP_RESTART_DELAY_MS);
  ESP.restart();
}

void startSetupPortal(const String &reason) {
  if (setupPortalRunning) return;
  setupPortalRunning = true;
  setupMessage = reason;
  setRelayBootLock();

  wifiPowerSavingOff();
  WiFi.disconnect(true);
  delay(250);
  WiFi.mode(WIFI_AP);
  WiFi.softAPConfig(setupIP, setupIP, IPAddress(255, 255, 255, 0));
  String name = setupAPName();
  if (!WiFi.softAP(name.c_str(), nullptr, 6, 0, 4)) {
    Serial.println("Setup AP start failed once, retrying...");
    delay(300);
    WiFi.softAP(name.c_str(), nullptr, 1, 0, 4);
  }

  dnsServer.start(DNS_PORT, "*", setupIP);
  setupServer.on("/", handleSetupRoot);
  setupServer.on("/save", HTTP_POST, handleSetupSave);
  for (const char *path : CAPTIVE_CHECK_PATHS) setupServer.on(path, handleCaptiveCheck);
  setupServer.onNotFound(handleSetupRoot);  // any other path shows the page
  setupServer.begin();

  Serial.println("Setup portal started.");
  Serial.println("Connect to WiFi: " + name);
  Serial.println("Open: http://10.0.0.1");
  if (reason.length() > 0) Serial.println("Reason: " + reason);
  wifiOptionsHtml();  // the first scan, before anyone asks for the page
}

// ---------------------------------------------------------------------------
// Main-unit protocol: register, status poll, pulses
// ---------------------------------------------------------------------------

// After a registration that failed or was refused, or a pairing that a
// status poll refused, the next registration waits: 1.5 s, doubling up to a
// minute; a status poll that goes through ends the waiting. A main unit that
// keeps refusing cannot make the unit pair (and write its flash) on every
// poll.
#define REGISTER_RETRY_MIN_MS 1500
#define REGISTER_RETRY_MAX_MS 60000

bool tallyboxActive = false;
bool tallyboxAllowed = false;
uint32_t lastStatusPoll = 0;
uint32_t lastWiFiCheck = 0;
uint32_t lastRegisterTry = 0;
uint32_t registerRetryMs = 0;  // 0: no wait

bool isPaired() {
  return deviceKey.length() > 0 && hasAPIKey();
}

// A key the settings slot keeps whole and gives back unchanged: at most
// SLOT_TEXT_MAX bytes, and no NUL or other control character (a NUL ends
// the text when the slot is read back). A key that does not fit would work
// until the next restart and then be presented cut.
bool storableKey(const String &key) {
  if (key.length() > SLOT_TEXT_MAX) return false;
  for (unsigned int i = 0; i < key.length(); i++) {
    uint8_t c = (uint8_t)key.charAt(i);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool registerTallybox() {
  if (!networkConnected()) return false;
  if (deviceKey.length() == 0) {
    deviceKey = generatedDeviceKey();
    saveString(ADDR_DEVICE_KEY, deviceKey);
  }

  String chip = boardChipHex();
  String body = pairBody("name", "Korva Tally Box");
  body += "&" + pairBody("model", KORVA_BOARD_MODEL);
  body += "&" + pairBody("board_id", chip);
  body += "&" + pairBody("chip_id", chip);
  body += "&" + pairBody("mac", networkMACAddress());
  body += "&" + pairBody("device_key", deviceKey);
  if (hasAPIKey()) body += "&" + pairBody("api_key", apiKey);
  if (adminPairingKey.length() > 0) body += "&" + pairBody("pairing_token", adminPairingKey);

  int code = 0;
  String answer = postForm(REGISTER_PATH, body, code);
  String newDeviceKey = jsonStringValue(answer, "device_key");
  String newApiKey = jsonStringValue(answer, "api_key");
  bool pairs = code >= 200 && code <= 299 && newDeviceKey.length() > 0 && newApiKey.length() >= MIN_API_KEY_LEN;
  if (pairs && (!storableKey(newDeviceKey) || !storableKey(newApiKey))) {
    Serial.println("Register answer refused: a key longer than 95 bytes or with a control character cannot be stored.");
    pairs = false;
  }
  if (pairs) {
    saveCredentials(newDeviceKey, newApiKey);
    Serial.println("Detected/paired by Korva.");
    Serial.println("Device Key: " + deviceKey);
    return true;
  }
  if (code == 403 && adminPairingKey.length() == 0) {
    startSetupPortal(REASON_PAIRING_REFUSED);
  } else {
    Serial.println("Register/detect failed. Check Admin > Tally Box and main WiFi.");
  }
  return false;
}

void backOffRegistration() {
  if (registerRetryMs == 0) {
    registerRetryMs = REGISTER_RETRY_MIN_MS;
  } else {
    registerRetryMs = registerRetryMs >= REGISTER_RETRY_MAX_MS / 2 ? REGISTER_RETRY_MAX_MS : registerRetryMs * 2;
  }
}

bool registrationDue(uint32_t waitMs) {
  return waitMs == 0 || (uint32_t)(millis() - lastRegisterTry) > waitMs;
}

// A registration from the poll. A failed one clears from flash as well the
// key the main unit refused (the RAM copy went at the refusal).
bool registerFromPoll() {
  lastRegisterTry = millis();
  if (registerTallybox()) return true;
  clearAPIKeyOnly();
  return false;
}

void pollStatus() {
  if (!networkConnected()) return;
  if (!isPaired()) {
    if (registrationDue(registerRetryMs) && !registerFromPoll()) backOffRegistration();
    return;
  }

  int code = 0;
  String answer = postForm(STATUS_PATH, pairBody("device_key", deviceKey) + "&" + pairBody("api_key", apiKey), code);
  if (code == 403) {
    setRelayBootLock();
    Serial.println("Saved API key rejected. Re-registering board.");
    // Cleared in RAM only for now: the pairing that follows writes the keys it
    // gets (nothing, when they are the ones stored), a failed one clears the
    // slot. Two commits per refusal would wear the flash out when the main
    // unit keeps refusing.
    apiKey = "";
    uint32_t waitMs = registerRetryMs;  // none after a good poll: at once
    backOffRegistration();              // the pairing in use did not hold
    if (registrationDue(waitMs)) registerFromPoll();
    return;
  }
  if (code < 200 || code > 299) {
    setRelayBootLock();
    Serial.println("Status poll failed; keeping Tally Box relay in boot/not-ready lock. code=" + String(code));
    return;
  }

  registerRetryMs = 0;
  tallyboxActive = jsonBoolValue(answer, "active");
  tallyboxAllowed = jsonBoolValue(answer, "allowed");
  bool relayOn = jsonBoolValue(answer, "relay_on") || (tallyboxActive && tallyboxAllowed);
  bool relayTest = jsonBoolValue(answer, "relay_test");
  setRelay(relayOn);
  Serial.println("allowed=" + String(tallyboxAllowed ? 1 : 0) + " active=" + String(tallyboxActive ? 1 : 0) +
                 " relay_on=" + String(relayOn ? 1 : 0) + " relay_test=" + String(relayTest ? 1 : 0));
}

// ---------------------------------------------------------------------------
// Pulse delivery: numbered batches, each counted once
// ---------------------------------------------------------------------------

// Pulses counted while the unit is active and allowed are owed to the main
// unit until a request that carries them is done with. They go out in
// batches of at most MAX_PULSES_PER_REQUEST, one batch at a time, each with
// a number (the `batch` field) that no other batch of this unit carries,
// across restarts too. A batch goes again, same number and same count, when
// it was not written (no connection) or the main unit answered something
// other than 2xx; a main unit that remembers the last batch it counted from
// a unit counts each batch once, and one that ignores the field sees
// nothing new. A batch written whole that got no whole answer counts as
// sent: the main unit may have counted it, and one that ignores `batch`
// would count a resend twice.
//
// While the main unit is away, the owed pulses are written to the pulse
// record once they have waited OWED_WRITE_AFTER_MS, then at most once per
// OWED_WRITE_MIN_MS while their count keeps changing (a day of coins during
// an outage: at most 1,440 records), and at boot they go out first. The
// record never names a batch older than one already delivered: after each
// delivered batch of the owed pulses it names, it is written again at once,
// before the next batch goes out.

#define PULSE_RETRY_MS 1500
#define OWED_WRITE_AFTER_MS 10000
#define OWED_WRITE_MIN_MS 60000
// Batch numbers are taken this many at a time: the record says which number
// no batch has carried yet, and is written again only when they run out
// (and for the first batch of every boot).
#define BATCH_NUMBER_LEASE 1000

uint32_t pulsesOwed = 0;       // accepted, not yet delivered (the batch's included)
uint32_t batchNumber = 0;      // the batch in flight, when batchPulses > 0
int batchPulses = 0;           // its pulses; 0: none formed
bool batchFrozen = false;      // it goes again exactly as it went: the main unit or the record may have it
uint32_t nextBatchNumber = 1;  // the next new batch's number
uint32_t owedSince = 0;        // when the oldest owed pulse was accepted
bool pulseRetryWaiting = false;
uint32_t pulseFailedAt = 0;
PulseRecord pulseRecord = {1, 0, 0, 0};  // as last written, or as read at boot
bool owedWritten = false;      // owed pulses written since boot
uint32_t lastOwedWrite = 0;
bool pulseRecordWarned = false;

void storePulseRecord(const PulseRecord &r) {
  // Taken as written even when the flash refused it, so that a failing
  // flash is not asked again on every batch.
  pulseRecord = r;
  if (writePulseStore(r) || pulseRecordWarned) return;
  pulseRecordWarned = true;
  Serial.println("Pulse record not written: pulses owed are lost if the power fails.");
}

// The owed pulses as they stand, with the batch numbers as last written.
PulseRecord owedNow() {
  PulseRecord r = pulseRecord;
  r.batch = batchPulses > 0 ? batchNumber : 0;
  r.batchPulses = (uint8_t)batchPulses;
  r.owed = pulsesOwed;
  return r;
}

bool sameOwed(const PulseRecord &a, const PulseRecord &b) {
  return a.owed == b.owed && a.batchPulses == b.batchPulses && a.batch == b.batch;
}

// At boot: the batch numbers in use, and what was owed before the restart.
void restoreOwedPulses() {
  PulseRecord r;
  bool found = openPulseStore(r);
  if (!pulseStoreOpen) Serial.println("No room for the pulse record: pulses owed are lost if the power fails.");
  if (!found) return;
  pulseRecord = r;
  nextBatchNumber = r.nextBatch;
  if (r.owed == 0) return;
  pulsesOwed = r.owed;
  batchNumber = r.batch;
  batchPulses = r.batchPulses;
  batchFrozen = true;
  owedSince = millis();
  Serial.println("Pulses owed from before the restart: " + String(r.owed) + " (batch " + String(r.batch) + ")");
}

void acceptPulses(int pulses) {
  if (pulsesOwed == 0) owedSince = millis();
  pulsesOwed += (uint32_t)pulses;
}

// A number no batch of this unit has carried. When the numbers the record
// allows have run out, the record is written first.
uint32_t takeBatchNumber() {
  if (nextBatchNumber >= pulseRecord.nextBatch) {
    PulseRecord r = pulseRecord;
    r.nextBatch = nextBatchNumber + BATCH_NUMBER_LEASE;
    storePulseRecord(r);
  }
  return nextBatchNumber++;
}

// The batch to send: the one in flight, grown by pulses that came meanwhile
// as long as nobody may have it; else a new one.
void formBatch() {
  if (batchPulses == 0) {
    if (pulsesOwed == 0) return;
    batchNumber = takeBatchNumber();
    batchFrozen = false;
  } else if (batchFrozen) {
    return;
  }
  uint32_t fits = pulsesOwed < MAX_PULSES_PER_REQUEST ? pulsesOwed : MAX_PULSES_PER_REQUEST;
  if ((uint32_t)batchPulses < fits) batchPulses = (int)fits;
}

// Writes the owed pulses down, frozen in their batch: when they have waited
// long enough and the last such write is old enough, or at once (now).
void keepOwedPulses(bool now) {
  if (pulsesOwed == 0) return;
  if (!now) {
    if ((uint32_t)(millis() - owedSince) <= OWED_WRITE_AFTER_MS) return;
    if (owedWritten && (uint32_t)(millis() - lastOwedWrite) <= OWED_WRITE_MIN_MS) return;
  }
  formBatch();
  batchFrozen = true;
  PulseRecord r = owedNow();
  if (sameOwed(r, pulseRecord)) return;
  storePulseRecord(r);
  owedWritten = true;
  lastOwedWrite = millis();
}

enum BatchOutcome { BATCH_DONE, BATCH_NOT_SENT, BATCH_REFUSED };

// Sends the batch in flight. Done: the main unit took it (2xx), or the
// request went out whole and no whole answer came.
BatchOutcome sendBatch() {
  if (!networkConnected() || !isPaired()) return BATCH_NOT_SENT;
  Serial.print("Sending pulses: ");
  Serial.println(batchPulses);
  String body = pairBody("device_key", deviceKey) + "&" + pairBody("api_key", apiKey) + "&" +
                pairBody("pulses", String(batchPulses)) + "&" + pairBody("batch", String(batchNumber));
  int code = 0;
  postForm(PULSE_PATH, body, code);
  if (code >= 200 && code <= 299) return BATCH_DONE;
  if (!requestWentOut(code)) return BATCH_NOT_SENT;
  if (code < 0) {
    Serial.println("Pulse request sent but no answer came; counted as sent, not resent: " + String(batchPulses));
    return BATCH_DONE;
  }
  batchFrozen = true;  // it was answered: the main unit may have counted it
  return BATCH_REFUSED;
}

void batchDone() {
  pulsesOwed -= (uint32_t)batchPulses;
  batchPulses = 0;
  batchFrozen = false;
  pulseRetryWaiting = false;
  if (pulseRecord.owed == 0) return;
  // The record names pulses owed: it must not outlive their delivery, or a
  // restart would send them again.
  formBatch();
  if (batchPulses > 0) batchFrozen = true;
  storePulseRecord(owedNow());
  owedWritten = true;
  lastOwedWrite = millis();
}

// One batch per pass. One that did not get through waits PULSE_RETRY_MS, so
// a main unit that is down is not asked again on every pass.
void deliverPulses() {
  if (pulsesOwed == 0) return;
  if (pulseRetryWaiting && (uint32_t)(millis() - pulseFailedAt) <= PULSE_RETRY_MS) return;
  formBatch();
  if (sendBatch() == BATCH_DONE) {
    batchDone();
    return;
  }
  pulseRetryWaiting = true;
  pulseFailedAt = millis();
}

// ---------------------------------------------------------------------------
// Boot and loop
// ---------------------------------------------------------------------------

#define BOOT_CONNECT_TIMEOUT_MS 20000
#define LOOP_CONNECT_TIMEOUT_MS 4000
#define NETWORK_CHECK_MS 5000
#define OFFLINE_NOTICE_MS 60000

void setup() {
  Serial.begin(KORVA_SERIAL_BAUD);
  delay(500);
  Serial.println();
  Serial.println("Korva Tally Box Firmware v3.7.11 ESP32/ESP8266 Remote GPIO + Optional LAN");

  EEPROM.begin(EEPROM_SIZE);
  loadConfig();
  Serial.println("Device Key: " + deviceKey);
  restoreOwedPulses();

  WiFi.persistent(false);  // the settings live in our own EEPROM image only
  wifiPowerSavingOff();

  loadGPIOConfig();
  if (pinsRefused) {
    // Nothing half-wired: no pins set up, no network, no portal, no pin
    // endpoint; only a flash with usable pins brings the unit back.
    holdRefusedPins();
    return;
  }
  initGPIOPins();
  setRelayBootLock();
  setLED(gpioPowerLedPin, true);

  if (isGPIO(gpioSetupPin) && digitalRead(gpioSetupPin) == LOW) {
    startSetupPortal(REASON_SETUP_PIN);
    return;
  }
#if !KORVA_LAN_MODE
  if (wifiSSID.length() == 0) {
    startSetupPortal(REASON_NO_SSID);
    return;
  }
#endif

  if (!connectRuntimeNetworkOnce(BOOT_CONNECT_TIMEOUT_MS)) {
    Serial.println(
        "Main vendo network is not reachable yet. LAN/WiFi will retry silently; hold SETUP pin to reconfigure.");
    setRelayBootLock();
    return;
  }
  startRuntimeAPI();
  lastRegisterTry = millis();
  if (registerTallybox()) {
    setRelayReadyIdle();
  } else {
    backOffRegistration();
  }
}

// Every NETWORK_CHECK_MS: reconnect a lost link, keeping the relay locked,
// with a notice about once a minute while it stays down.
void checkNetwork() {
  lastWiFiCheck = millis();
  if (!networkConnected()) {
    setRelayBootLock();
    if (wifiLostSince == 0) wifiLostSince = millis();
    if (!connectRuntimeNetworkOnce(LOOP_CONNECT_TIMEOUT_MS)) {
      if ((uint32_t)(millis() - wifiLostSince) > OFFLINE_NOTICE_MS) {
        Serial.println(
            "Main vendo LAN/WiFi is still offline; keeping saved setup and continuing reconnect. Hold SETUP pin "
            "during boot to reconfigure.");
        wifiLostSince = millis();
      }
      return;
    }
  }
  wifiLostSince = 0;
  // A unit that booted offline serves the pin endpoint once the link is up.
  startRuntimeAPI();
}

void loop() {
  if (pinsRefused) {
    delay(100);
    return;
  }
  if (setupPortalRunning) {
    dnsServer.processNextRequest();
    setupServer.handleClient();
#if KORVA_LAN_MODE
    serveLANClient();  // the pin endpoint stays on the W5500 too
#endif
    delay(2);
    return;
  }

  serveEndpoints();
#if KORVA_LAN_MODE
  maintainLANLease();
#endif

  if ((uint32_t)(millis() - lastWiFiCheck) > NETWORK_CHECK_MS) checkNetwork();

  if ((uint32_t)(millis() - lastStatusPoll) > KORVA_STATUS_POLL_MS) {
    lastStatusPoll = millis();
    pollStatus();
    if (setupPortalRunning) {
      // The main unit refused to pair: only the portal from now on, and its
      // save restarts the unit.
      keepOwedPulses(true);
      return;
    }
    // A slow answer may have held the pass for seconds: the pin endpoint
    // goes before the pulse request, which may take as long again.
    serveEndpoints();
  }

  int pulses = takePulses();
  if (pulses > 0) {
    if (tallyboxActive && tallyboxAllowed) {
      acceptPulses(pulses);
    } else {
      // Without a paired, active and allowed link to the main unit the pulses
      // have nowhere to go.
      Serial.print("Dropped pulses (Tally Box not active/allowed): ");
      Serial.println(pulses);
    }
  }
  deliverPulses();
  keepOwedPulses(false);

  delay(10);
}
