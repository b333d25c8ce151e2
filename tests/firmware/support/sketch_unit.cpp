// The sketch itself, compiled for the host against the fake core, and the
// life cycle of the simulated unit.
#include "Korva_Tallybox_NodeMCU.ino"

#include "sketch.h"
#include "fake_board.h"

namespace unit {

// Back to the values the sketch's globals have before setup() on a real
// board. Every global of the sketch that setup() does not set belongs here.
static void resetSketchMemory() {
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
    pulseQueue = 0;
    lastPulseMs = 0;
    lastBillMs = 0;
}

void boot() {
    fake::resetBoard();
    resetSketchMemory();
    setup();
}

CompiledPins compiledPins() {
    return {KORVA_RELAY_PIN, KORVA_PULSE_PIN, KORVA_SETUP_PIN, KORVA_INSERT_LED_PIN, KORVA_POWER_LED_PIN, KORVA_BILL_PIN};
}
int debounceMs() { return KORVA_PULSE_DEBOUNCE_MS; }
const char* flashToken() { return KORVA_FLASH_TOKEN; }

} // namespace unit
