// One build of the virtual unit: the firmware sketch as the payload ships
// it, compiled against the Arduino layer (virtual_unit/arduino) with the PC's back
// end (virtual_unit/real). CMake compiles this file once per board variant and
// network mode, each time beside a copy of the sketch and the configuration
// header that the flasher's own header writer made from the form's default
// pins, just as a flash would.
#include "Korva_Tallybox_NodeMCU.ino"

#include "sketch_memory.h"

#include "console.h"
#include "unit_runtime.h"

namespace {

vunit::PinRoles currentPins() {
    return {gpioRelayPin, gpioCoinPin, gpioSetupPin, gpioInsertLedPin, gpioPowerLedPin, gpioBillPin};
}

// --wifi, --server and --pairing go into the settings store before the
// sketch starts, as a save in the setup portal puts them there: on a unit
// that has booted this firmware before, so that the fresh-setup check of the
// coming boot keeps them (a blank or foreign image is first prepared as that
// check would prepare it). A change clears the API key, as the portal's save
// does, so that the unit registers again with the new settings; the same
// settings given again change nothing.
void storeSettings(const vunit::UnitOptions& options) {
    if (!options.wifiSsid && !options.server && !options.pairing) return;
    EEPROM.begin(EEPROM_SIZE);
    if (loadString(ADDR_SETUP_MAGIC) != KORVA_SETUP_MAGIC || loadString(ADDR_FLASH_TOKEN) != KORVA_FLASH_TOKEN) {
        clearProvisioningConfig();
        saveString(ADDR_SETUP_MAGIC, KORVA_SETUP_MAGIC);
        saveString(ADDR_FLASH_TOKEN, KORVA_FLASH_TOKEN);
    }
    std::string stored;
    auto store = [&](int addr, const String& value, const std::string& shown) {
        if (loadString(addr) == value) return;
        saveString(addr, value);
        stored += (stored.empty() ? "" : ", ") + shown;
    };
    if (options.wifiSsid) {
        store(ADDR_WIFI_SSID, String(options.wifiSsid->c_str()), "WiFi \"" + *options.wifiSsid + "\"");
        store(ADDR_WIFI_PASS, String(options.wifiPass->c_str()), "its password");
    }
    if (options.server) {
        String server = cleanServer(String(options.server->c_str()));
        store(ADDR_SERVER, server, "main unit " + server.bytes());
    }
    if (options.pairing) store(ADDR_PAIRING_KEY, String(options.pairing->c_str()), "the pairing key");
    if (stored.empty()) return;
    saveString(ADDR_API_KEY, "");
    vunit::say("stored as the setup portal would: " + stored + " (the API key is cleared: the unit registers anew)");
}

} // namespace

int main(int argc, char** argv) {
    const vunit::Build build = {
        VUNIT_BUILD_NAME,
        KORVA_BOARD_MODEL,
        KORVA_RELAY_ACTIVE_LOW != 0,
        KORVA_LED_ACTIVE_LOW != 0,
        KORVA_PULSE_ACTIVE_LOW != 0,
        KORVA_PULSE_DEBOUNCE_MS,
    };
    const vunit::Sketch sketch = {setup, loop, resetSketchMemory, currentPins, storeSettings};
    return vunit::runUnit(build, sketch, argc, argv);
}
