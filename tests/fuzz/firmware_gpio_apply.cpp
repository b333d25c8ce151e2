// The pin endpoint POST /api/gpio/apply (handleGPIOApply), fed any body
// through the unit's web server. Every request gets one JSON answer: 403
// without both keys, else 200 or 400. The keys are checked as the JSON
// reader gives their members, escapes undone ("t\ally" reads as "tally"): a
// body whose members read as the right keys is never refused for them, any
// other never gets past them. A 400 names its reason and changes nothing:
// pins, flash and the console stay as they were. A 200 leaves pins that pass
// validation, set up and stored, which the next boot reads back unchanged;
// the board is never handed a pin it lacks.
#include "firmware_unit.h"

namespace {

const fuzzfw::Settings kSettings;

bool sameFlash(const fuzzfw::Image& a) { return fake::flash() == a; }

struct Pins {
    int v[6];
    bool operator==(const Pins&) const = default;
};

Pins currentPins() {
    return {{gpioRelayPin, gpioCoinPin, gpioSetupPin, gpioInsertLedPin, gpioPowerLedPin, gpioBillPin}};
}

void setPins(const Pins& p) {
    gpioRelayPin = p.v[0];
    gpioCoinPin = p.v[1];
    gpioSetupPin = p.v[2];
    gpioInsertLedPin = p.v[3];
    gpioPowerLedPin = p.v[4];
    gpioBillPin = p.v[5];
}

// The unit's settings, and with a stored assignment from an earlier request
// (the optional pins moved or disabled) or without one.
fuzzfw::Image startImage(bool storedAssignment) {
    fuzzfw::Image image = fuzzfw::settingsImage(kSettings);
    if (storedAssignment) {
        const uint8_t stored[6] = {5, 4, 255, 255, 2, 255};  // relay 5, coin 4, power LED 2, the rest none
        image[layout::kGpioMagic] = layout::kGpioMagicByte;
        for (int i = 0; i < 6; i++) image[layout::kGpioMagic + 1 + i] = stored[i];
    }
    return image;
}

std::string errorBody(const std::string& message) { return "{\"ok\":false,\"error\":\"" + message + "\"}"; }

bool isKeyError(const std::string& body) {
    return body == errorBody("invalid device_key") || body == errorBody("invalid api_key");
}

bool hasApplyLine() {
    for (const std::string& line : fake::serialLines())
        if (line.rfind("Remote GPIO applied:", 0) == 0) return true;
    return false;
}

}  // namespace

// Input: a mode byte (bit 0: start with a stored assignment; bit 1: the body
// is the rest as it is, else the rest follows the unit's two keys), then the
// body or its members.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    uint8_t mode = in.byte();
    const bool keyed = (mode & 2) == 0;
    std::string body(in.rest());
    if (keyed) body = "{\"device_key\":\"" + kSettings.deviceKey + "\",\"api_key\":\"" + kSettings.apiKey + "\"," + body;

    fuzzfw::powerOn(startImage(mode & 1));
    fuzzfw::joinWifi();
    startRuntimeAPI();
    const Pins before = currentPins();
    const fuzzfw::Image flashBefore = fake::flash();
    const int commitsBefore = fake::eepromCommits();
    fake::clearSerial();

    fake::HttpResponse r = fake::request(HTTP_POST, "/api/gpio/apply", body);
    FUZZ_CHECK(r.sends == 1);
    FUZZ_CHECK(r.contentType == "application/json");
    FUZZ_CHECK(r.code == 200 || r.code == 400 || r.code == 403);
    FUZZ_CHECK(fake::badPinAccesses() == 0);

    const String text = String::fromBytes(body);
    const bool rightKeys = jsonStringValue(text, "device_key").bytes() == kSettings.deviceKey &&
                           jsonStringValue(text, "api_key").bytes() == kSettings.apiKey;
    FUZZ_CHECK((r.code == 403) == !rightKeys);
    if (r.code == 403) {
        FUZZ_CHECK(!keyed);
        FUZZ_CHECK(isKeyError(r.body));
    }
    if (r.code != 200) {
        if (r.code == 400) {
            FUZZ_CHECK(fuzzfw::startsWith(r.body, "{\"ok\":false,\"error\":\"") && !isKeyError(r.body));
            FUZZ_CHECK(r.body.size() > errorBody("").size());
        }
        FUZZ_CHECK(currentPins() == before);
        FUZZ_CHECK(sameFlash(flashBefore));
        FUZZ_CHECK(fake::eepromCommits() == commitsBefore);
        FUZZ_CHECK(!hasApplyLine());
        return 0;
    }

    FUZZ_CHECK(r.body == "{\"ok\":true,\"applied\":true,\"message\":\"GPIO config applied\"}");
    const Pins now = currentPins();
    String err;
    FUZZ_CHECK(validatePins(err));
    FUZZ_CHECK(hasApplyLine());
    // Set up: the relay an output, the pulse inputs listening; the old pulse
    // inputs no longer count unless they are among the new ones.
    FUZZ_CHECK(fake::pinModeOf(now.v[0]) == OUTPUT);
    FUZZ_CHECK(fake::interruptAttached(now.v[1]));
    if (now.v[5] >= 0) FUZZ_CHECK(fake::interruptAttached(now.v[5]));
    for (int old : {before.v[1], before.v[5]})
        if (old >= 0 && old != now.v[1] && old != now.v[5]) FUZZ_CHECK(!fake::interruptAttached(old));
    // Stored, and read back as it is by the next boot.
    const fuzzfw::Image& f = fake::flash();
    FUZZ_CHECK(f[layout::kGpioMagic] == layout::kGpioMagicByte);
    for (int i = 0; i < 6; i++) FUZZ_CHECK(f[layout::kGpioMagic + 1 + i] == (now.v[i] < 0 ? 255 : now.v[i]));
    const unit::CompiledPins compiled = unit::compiledPins();
    setPins({{compiled.relay, compiled.coin, compiled.setup, compiled.insertLed, compiled.powerLed, compiled.bill}});
    EEPROM.begin(fake::kFlashSize);
    loadGPIOConfig();
    FUZZ_CHECK(currentPins() == now);
    return 0;
}
