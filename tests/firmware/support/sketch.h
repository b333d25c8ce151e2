// What the tests reach of the sketch: its settings, pins, pulse state, web
// server and functions, declared as the sketch defines them (sketch_unit.cpp
// includes this after the sketch, so any mismatch fails to compile), plus the
// life cycle of the simulated unit.
#pragma once

#include <Arduino.h>
#include <EEPROM.h>
#if defined(ESP32)
#include <WebServer.h>
extern WebServer setupServer;
#else
#include <ESP8266WebServer.h>
extern ESP8266WebServer setupServer;
#endif

extern String deviceKey;
extern String apiKey;
extern String wifiSSID;
extern String wifiPass;
extern String korvaServer;
extern String adminPairingKey;

extern int gpioRelayPin;
extern int gpioCoinPin;
extern int gpioSetupPin;
extern int gpioInsertLedPin;
extern int gpioPowerLedPin;
extern int gpioBillPin;

extern volatile int pulseQueue;
extern volatile uint32_t lastPulseMs;
extern volatile uint32_t lastBillMs;

void saveString(int addr, const String& value);
String loadString(int addr);
String cleanServer(String text);
void clearProvisioningConfig();
void ensureFreshSetupAfterFirmwareUpdate();
String boardChipHex();
String generatedDeviceKey();
void loadConfig();
void saveWiFiConfig(const String& ssid, const String& pass, const String& server, const String& pairKey);
void saveCredentials(const String& key, const String& api);
void clearAPIKeyOnly();
uint8_t pinToByte(int pin);
int byteToPin(uint8_t value);
void saveGPIOConfig();
void loadGPIOConfig();

void onPulse();
void onBillPulse();
int takePulses();
void initGPIOPins();
void setRelay(bool on);
void setRelayBootLock();
void setRelayReadyIdle();
void setLED(int pin, bool on);
int dLabelToGPIO(long d);
int parsePinLabel(const String& raw, int fallbackPin);
bool validPinForOutput(int pin);
bool validatePins(String& err);
String jsonStringValue(const String& json, const String& key);
void handleGPIOApply();
void startRuntimeAPI();

void setup();
void loop();

namespace unit {

// Power on (or restart) the unit: the board and the sketch's memory start
// over, the flash image is kept, setup() runs.
void boot();

// The pins and switches this build was compiled with.
struct CompiledPins {
    int relay, coin, setup, insertLed, powerLed, bill;
};
CompiledPins compiledPins();
int debounceMs();
const char* flashToken();

} // namespace unit
