// Korva Tally Box firmware v3.7.11.
//
// Counts debounced coin and bill pulses, drives the relay and the two LEDs,
// keeps its settings in a 1024-byte EEPROM image and lets the main unit's
// administration move the six pins over HTTP (/api/gpio/apply).
//
// One sketch for both boards: the ESP32 core defines ESP32, everything else
// is built as ESP8266 (NodeMCU / WEMOS). Pins and build switches come from
// config_generated.h, which the flasher writes for every flash.

#include <Arduino.h>

#if defined(ESP32)
#include <WiFi.h>
#include <HTTPClient.h>
#include <WebServer.h>
#else
#include <ESP8266WiFi.h>
#include <ESP8266HTTPClient.h>
#include <ESP8266WebServer.h>
#endif
#include <DNSServer.h>
#include <EEPROM.h>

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

#if KORVA_LAN_MODE
#include <SPI.h>
#include <Ethernet.h>
#endif

// The pulse handlers must run from instruction RAM: flash may be busy when
// an edge arrives.
#if defined(ESP32)
#define KORVA_ISR_ATTR IRAM_ATTR
#else
#define KORVA_ISR_ATTR ICACHE_RAM_ATTR
#endif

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
#define PIN_INDEX_COIN 1
#define PIN_INDEX_BILL 5

int *const pinVariables[PIN_FUNCTION_COUNT] = {&gpioRelayPin,     &gpioCoinPin,     &gpioSetupPin,
                                               &gpioInsertLedPin, &gpioPowerLedPin, &gpioBillPin};
const char *const pinKeys[PIN_FUNCTION_COUNT] = {"relay", "coin", "setup", "insert_led", "power_led", "bill"};

// Shared with the pulse handlers.
volatile int pulseQueue = 0;
volatile uint32_t lastPulseMs = 0;
volatile uint32_t lastBillMs = 0;

#if defined(ESP32)
WebServer setupServer(80);
#else
ESP8266WebServer setupServer(80);
#endif

void initGPIOPins();
void attachGPIOInterrupts();
void detachGPIOInterrupts();
void setLED(int pin, bool on);
void setRelay(bool on);

// ---------------------------------------------------------------------------
// Settings store
// ---------------------------------------------------------------------------

void saveString(int addr, const String &value) {
  unsigned int n = value.length();
  if (n > SLOT_TEXT_MAX) n = SLOT_TEXT_MAX;
  const char *text = value.c_str();
  EEPROM.write(addr, (uint8_t)n);
  for (unsigned int i = 0; i < SLOT_TEXT_MAX; i++) {
    EEPROM.write(addr + 1 + i, i < n ? (uint8_t)text[i] : 0);
  }
  EEPROM.commit();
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

void clearProvisioningConfig() {
  saveString(ADDR_API_KEY, "");
  saveString(ADDR_WIFI_SSID, "");
  saveString(ADDR_WIFI_PASS, "");
  saveString(ADDR_SERVER, KORVA_DEFAULT_SERVER);
  saveString(ADDR_PAIRING_KEY, "");
}

// A board keeps its network setup across re-flashes of the same build token;
// a blank board, another token or another firmware generation starts over.
void ensureFreshSetupAfterFirmwareUpdate() {
  String magic = loadString(ADDR_SETUP_MAGIC);
  String token = loadString(ADDR_FLASH_TOKEN);
  if (magic == KORVA_SETUP_MAGIC && token == KORVA_FLASH_TOKEN) return;
  Serial.println("New flash token detected; clearing WiFi/API setup and returning to initial setup portal.");
  clearProvisioningConfig();
  saveString(ADDR_SETUP_MAGIC, KORVA_SETUP_MAGIC);
  saveString(ADDR_FLASH_TOKEN, KORVA_FLASH_TOKEN);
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

void saveWiFiConfig(const String &ssid, const String &pass, const String &server, const String &pairKey) {
  wifiSSID = ssid;
  wifiPass = pass;
  korvaServer = cleanServer(server);
  adminPairingKey = pairKey;
  saveString(ADDR_WIFI_SSID, wifiSSID);
  saveString(ADDR_WIFI_PASS, wifiPass);
  saveString(ADDR_SERVER, korvaServer);
  saveString(ADDR_PAIRING_KEY, adminPairingKey);
}

void saveCredentials(const String &key, const String &api) {
  deviceKey = key;
  apiKey = api;
  saveString(ADDR_DEVICE_KEY, deviceKey);
  saveString(ADDR_API_KEY, apiKey);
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

void saveGPIOConfig() {
  EEPROM.write(ADDR_GPIO_MAGIC, KORVA_GPIO_MAGIC);
  EEPROM.write(ADDR_GPIO_RELAY, pinToByte(gpioRelayPin));
  EEPROM.write(ADDR_GPIO_COIN, pinToByte(gpioCoinPin));
  EEPROM.write(ADDR_GPIO_SETUP, pinToByte(gpioSetupPin));
  EEPROM.write(ADDR_GPIO_INSERT_LED, pinToByte(gpioInsertLedPin));
  EEPROM.write(ADDR_GPIO_POWER_LED, pinToByte(gpioPowerLedPin));
  EEPROM.write(ADDR_GPIO_BILL, pinToByte(gpioBillPin));
  EEPROM.commit();
}

void loadGPIOConfig() {
  if (EEPROM.read(ADDR_GPIO_MAGIC) != KORVA_GPIO_MAGIC) return;
  gpioRelayPin = byteToPin(EEPROM.read(ADDR_GPIO_RELAY));
  gpioCoinPin = byteToPin(EEPROM.read(ADDR_GPIO_COIN));
  gpioSetupPin = byteToPin(EEPROM.read(ADDR_GPIO_SETUP));
  gpioInsertLedPin = byteToPin(EEPROM.read(ADDR_GPIO_INSERT_LED));
  gpioPowerLedPin = byteToPin(EEPROM.read(ADDR_GPIO_POWER_LED));
  gpioBillPin = byteToPin(EEPROM.read(ADDR_GPIO_BILL));
}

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

// Reads a label such as "D5", "GPIO12", "12" or "Disabled". Labels that
// cannot be read give fallbackPin, so a typo keeps the pin in force.
int parsePinLabel(const String &raw, int fallbackPin) {
  String label = raw;
  label.trim();
  label.toUpperCase();
  label.replace(" ", "");
  if (label.length() == 0) return fallbackPin;
  if (label == "DISABLED" || label == "DISABLE" || label == "NONE" || label == "OFF" || label == "N/A" ||
      label == "NA" || label == "-") {
    return -1;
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

bool validatePins(String &err) {
  if (!validPinForOutput(gpioRelayPin) || !validPinForOutput(gpioInsertLedPin) ||
      !validPinForOutput(gpioPowerLedPin)) {
    err = "output pin cannot use input-only GPIO";
    return false;
  }
  if (gpioRelayPin == -1 || gpioCoinPin == -1) {
    err = "relay and coin pins cannot be Disabled";
    return false;
  }
  for (int a = 0; a < PIN_FUNCTION_COUNT; a++) {
    for (int b = a + 1; b < PIN_FUNCTION_COUNT; b++) {
      int pinA = *pinVariables[a];
      if (pinA != -1 && pinA == *pinVariables[b]) {
        err = String("GPIO conflict: ") + pinKeys[a] + " and " + pinKeys[b];
        return false;
      }
    }
  }
  return true;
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

void sendJsonError(int code, const String &message) {
  setupServer.send(code, "application/json", "{\"ok\":false,\"error\":\"" + message + "\"}");
}

void handleGPIOApply() {
  if (setupServer.method() != HTTP_POST) {
    sendJsonError(405, "POST required");
    return;
  }
  String body = setupServer.arg("plain");
  if (deviceKey.length() == 0 || !sameSecret(jsonStringValue(body, "device_key"), deviceKey)) {
    sendJsonError(403, "invalid device_key");
    return;
  }
  if (!hasAPIKey() || !sameSecret(jsonStringValue(body, "api_key"), apiKey)) {
    sendJsonError(403, "invalid api_key");
    return;
  }

  int previous[PIN_FUNCTION_COUNT];
  for (int i = 0; i < PIN_FUNCTION_COUNT; i++) previous[i] = *pinVariables[i];
  for (int i = 0; i < PIN_FUNCTION_COUNT; i++) {
    *pinVariables[i] = parsePinLabel(jsonStringValue(body, pinKeys[i]), previous[i]);
  }

  String err;
  if (!validatePins(err)) {
    for (int i = 0; i < PIN_FUNCTION_COUNT; i++) *pinVariables[i] = previous[i];
    sendJsonError(400, err);
    return;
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

  setupServer.send(200, "application/json", "{\"ok\":true,\"applied\":true,\"message\":\"GPIO config applied\"}");
}

void startRuntimeAPI() {
  setupServer.on("/api/gpio/apply", HTTP_POST, handleGPIOApply);
  setupServer.begin();
}

// ---------------------------------------------------------------------------
// Boot and loop
// ---------------------------------------------------------------------------

void setup() {
  Serial.begin(KORVA_SERIAL_BAUD);
  delay(500);
  Serial.println();
  Serial.println("Korva Tally Box Firmware v3.7.11 ESP32/ESP8266 Remote GPIO + Optional LAN");

  EEPROM.begin(EEPROM_SIZE);
  loadConfig();
  Serial.println("Device Key: " + deviceKey);

  loadGPIOConfig();
  initGPIOPins();
  setRelayBootLock();
  setLED(gpioPowerLedPin, true);
}

void loop() {
  setupServer.handleClient();

  int pulses = takePulses();
  if (pulses > 0) {
    // Without a paired, active and allowed link to the main unit the pulses
    // have nowhere to go.
    Serial.print("Dropped pulses (Tally Box not active/allowed): ");
    Serial.println(pulses);
  }

  delay(10);
}
