// The firmware sketch's memory back to what it holds at power-on, before
// setup() runs: a restart of the sketch inside one process (the firmware
// bench's boots, the virtual unit's restarts) starts from there, as a board
// does after a reset. Include it after the sketch.
//
// Every global of the sketch that setup() does not set itself belongs here;
// the bench's tests boot the unit again and again and notice one left out.
#pragma once

#include <algorithm>

inline void resetSketchMemory() {
    deviceKey = "";
    apiKey = "";
    wifiSSID = "";
    wifiPass = "";
    korvaServer = KORVA_DEFAULT_SERVER;
    adminPairingKey = "";
    gpioRelayPin = KORVA_RELAY_PIN;
    gpioCoinPin = KORVA_PULSE_PIN;
    gpioSetupPin = KORVA_SETUP_PIN;
    gpioInsertLedPin = KORVA_INSERT_LED_PIN;
    gpioPowerLedPin = KORVA_POWER_LED_PIN;
    gpioBillPin = KORVA_BILL_PIN;
    pinsRefused = false;
    pulseQueue = 0;
    lastPulseMs = 0;
    lastBillMs = 0;

    lanConnected = false;
    const uint8_t initialMac[6] = {0x02, 0x4B, 0x4F, 0x52, 0x56, 0x41};
    std::copy(initialMac, initialMac + 6, korvaEthMac);
    wifiLostSince = 0;
    setupPortalRunning = false;
    setupMessage = "";
    portalScanOptions = "";
    portalScanned = false;
    lastPortalScan = 0;
    tallyboxActive = false;
    tallyboxAllowed = false;
    lastStatusPoll = 0;
    lastWiFiCheck = 0;
    lastRegisterTry = 0;
    registerRetryMs = 0;
    pulsesOwed = 0;
    batchNumber = 0;
    batchPulses = 0;
    batchFrozen = false;
    nextBatchNumber = 1;
    owedSince = 0;
    pulseRetryWaiting = false;
    pulseFailedAt = 0;
    pulseRecord = {1, 0, 0, 0};
    owedWritten = false;
    lastOwedWrite = 0;
    pulseRecordWarned = false;
    pulseStoreOpen = false;
    pulseSequence = 0;
#if defined(ESP32)
    pulseRecordBlob.reset();
#else
    pulseSectors[0] = 0;
    pulseSectors[1] = 0;
    pulseActive = 0;
    pulseNextSlot = 0;
#endif
    wifiBeginCalled = false;
    lastWiFiBegin = 0;
    runtimeAPIStarted = false;
}
