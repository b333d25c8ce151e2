// What the tests reach of the sketch: its settings, pins, pulse state, web
// server and functions, declared as the sketch defines them (sketch_unit.cpp
// includes this after the sketch, so any mismatch fails to compile), plus the
// life cycle of the simulated unit.
#pragma once

#include <Arduino.h>
#include <Client.h>
#include <DNSServer.h>
#include <EEPROM.h>
#include <IPAddress.h>
#if defined(ESP32)
#include <WebServer.h>
extern WebServer setupServer;
#else
#include <ESP8266WebServer.h>
extern ESP8266WebServer setupServer;
#endif

#include <functional>

#include "config_generated.h"
#ifndef KORVA_LAN_MODE
#define KORVA_LAN_MODE 0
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

extern bool pinsRefused;
extern const char* const noPinWords[7];
extern volatile int pulseQueue;
extern volatile uint32_t lastPulseMs;
extern volatile uint32_t lastBillMs;

extern bool lanConnected;
extern uint8_t korvaEthMac[6];
extern uint32_t wifiLostSince;
extern bool wifiBeginCalled;
extern uint32_t lastWiFiBegin;
extern bool setupPortalRunning;
extern String setupMessage;
extern bool portalScanned;
extern uint32_t lastPortalScan;
extern IPAddress setupIP;
extern DNSServer dnsServer;
extern bool tallyboxActive;
extern bool tallyboxAllowed;
extern uint32_t lastStatusPoll;
extern uint32_t lastWiFiCheck;
extern uint32_t lastRegisterTry;
extern uint32_t registerRetryMs;
extern bool runtimeAPIStarted;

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
void savePortalSetup(const String& ssid, const String& pass, const String& server, const String& pairKey);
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
int refusedPinIndex(String& err);
const char* boardRefusesPin(int index, int pin);
void holdRefusedPins();
String jsonStringValue(const String& json, const String& key);
void handleGPIOApply();
void startRuntimeAPI();
#if KORVA_LAN_MODE
void serveLANClient();
void maintainLANLease();
#endif

bool connectWiFiOnce(uint32_t timeoutMs);
bool connectLANOnce(uint32_t timeoutMs);
bool connectRuntimeNetworkOnce(uint32_t timeoutMs);
bool networkConnected();
String networkMACAddress();
void buildEthernetMAC();
String ethMacString();
String urlEncode(const String& text);
String pairBody(const String& key, const String& value);
String postForm(const String& path, const String& body, int& code);
bool requestWentOut(int code);
bool jsonBoolValue(const String& json, const String& key);

String setupAPName();
String htmlEscape(const String& text);
String wifiOptionsHtml();
void handleSetupRoot();
void handleSetupSave();
void startSetupPortal(const String& reason);

bool registerTallybox();
void pollStatus();

// Pulse delivery and the pulse record. The sketch's own definition, where
// this follows it, stands; elsewhere this one, field for field the same.
#ifndef PULSE_RECORD_MAGIC
struct PulseRecord {
    uint32_t nextBatch;
    uint32_t batch;
    uint8_t batchPulses;
    uint32_t owed;
};
#endif
extern uint32_t pulsesOwed;
extern uint32_t batchNumber;
extern int batchPulses;
extern bool batchFrozen;
extern uint32_t nextBatchNumber;
extern uint32_t owedSince;
extern bool pulseRetryWaiting;
extern uint32_t pulseFailedAt;
extern PulseRecord pulseRecord;
extern bool owedWritten;
extern uint32_t lastOwedWrite;
extern bool pulseRecordWarned;
extern bool pulseStoreOpen;
extern uint32_t pulseSequence;
bool openPulseStore(PulseRecord& newest);
bool writePulseStore(const PulseRecord& r);
void restoreOwedPulses();
void deliverPulses();
void keepOwedPulses(bool now);
#if !defined(ESP32)
extern uint32_t pulseSectors[2];
extern int pulseActive;
extern int pulseNextSlot;
#endif

void setup();
void loop();

namespace unit {

// Power on (or restart) the unit: the board and the sketch's memory start
// over, the flash image and the world around the unit are kept, setup() runs.
void boot();

// The board and the sketch's memory as at power-on, before setup(): what
// boot() starts from, for callers that run parts of the boot themselves.
void powerOnReset();

// How a run of loop() passes ended.
enum class Run { Elapsed, Done, Restarted, PowerCut };
// Runs loop() until the unit's clock has moved on by ms (Elapsed), done()
// holds after a pass (Done), the unit restarts itself (Restarted; the
// clock then reads the moment of the restart and the unit needs a boot()),
// or the power goes during a flash operation (PowerCut, fake::onFlashOp;
// the flash as the cut left it, and the unit needs a boot()).
Run runFor(uint32_t ms, const std::function<bool()>& done = nullptr);

// The pins and switches this build was compiled with.
struct CompiledPins {
    int relay, coin, setup, insertLed, powerLed, bill;
};
CompiledPins compiledPins();
int debounceMs();
const char* flashToken();

} // namespace unit
