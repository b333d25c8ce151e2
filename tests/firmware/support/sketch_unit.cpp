// The sketch itself, compiled for the host against the fake core, and the
// life cycle of the simulated unit.
#include "Korva_Tallybox_NodeMCU.ino"

#include "sketch.h"
#include "fake_board.h"

#include <algorithm>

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

    lanConnected = false;
    const uint8_t initialMac[6] = {0x02, 0x4B, 0x4F, 0x52, 0x56, 0x41};
    std::copy(initialMac, initialMac + 6, korvaEthMac);
    wifiLostSince = 0;
    setupPortalRunning = false;
    setupMessage = "";
    tallyboxActive = false;
    tallyboxAllowed = false;
    lastStatusPoll = 0;
    lastWiFiCheck = 0;
    lastRegisterTry = 0;
    runtimeAPIStarted = false;
}

void boot() {
    fake::resetBoard();
    resetSketchMemory();
    setup();
}

Run runFor(uint32_t ms, const std::function<bool()>& done) {
    uint32_t start = fake::now();
    while (static_cast<uint32_t>(fake::now() - start) < ms) {
        try {
            loop();
        } catch (const fake::Restart&) {
            return Run::Restarted;
        }
        if (done && done()) return Run::Done;
    }
    return Run::Elapsed;
}

CompiledPins compiledPins() {
    return {KORVA_RELAY_PIN, KORVA_PULSE_PIN, KORVA_SETUP_PIN, KORVA_INSERT_LED_PIN, KORVA_POWER_LED_PIN, KORVA_BILL_PIN};
}
int debounceMs() { return KORVA_PULSE_DEBOUNCE_MS; }
const char* flashToken() { return KORVA_FLASH_TOKEN; }

} // namespace unit
