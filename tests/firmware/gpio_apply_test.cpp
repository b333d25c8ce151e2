// The pin-assignment endpoint POST /api/gpio/apply, driven through the
// web server: keys, validation answers, applying, storing, and bodies of any
// shape.
#include "bench.h"

#include <random>

namespace {

// Starts each test from an online unit whose API is running and whose api_key is long enough to be
// accepted, so a refusal comes from what the test sends. post() takes a finished body, broken ones
// included; most tests build theirs from member() fragments.
class GpioApply : public OnlineUnitTest {
protected:
    void SetUp() override {
        OnlineUnitTest::SetUp();
        // Without these two checks a unit that failed to come online would show up later as
        // puzzling 403 or 404 answers.
        ASSERT_TRUE(runtimeAPIStarted);
        ASSERT_GE(apiKey.length(), 12u);
        fake::clearSerial();
    }

    // Builds one quoted pair, so coin and GPIO5 give "coin":"GPIO5". The value is not escaped: a
    // quote or backslash in it reaches the body as it is.
    static std::string member(const char* key, const std::string& value) {
        return std::string("\"") + key + "\":\"" + value + "\"";
    }

    // A body as the main unit posts it, over the network the unit is on.
    static web::HttpResponse post(const std::string& body) {
        // A LAN build falls back to the plain web server while its link is down, so the same test
        // body works in both kinds of build.
        if (kLanBuild && lanConnected) return lanRequest("POST", "/api/gpio/apply", body);
        return fake::request(HTTP_POST, "/api/gpio/apply", body);
    }
};

// No compiled-in role may use this pin: the refusal tests take a pin mode of -1 on it as proof
// that nothing was set up.
constexpr int kFreePin = kSparePin;
const std::string kFreeLabel = "GPIO" + std::to_string(kFreePin);

// The cases run from a missing key to near misses such as a prefix, one extra character or other
// letter case, so only an exact comparison passes. Bodies that lack both keys report device_key,
// which shows that it is checked first.
TEST_F(GpioApply, KeysAreCheckedBeforeAnyLabel) {
    const std::string dk = deviceKey.bytes();
    // Same length as the real key and different only in the last character, so a comparison that
    // checks just the length or the beginning would let it through.
    const std::string wrongDk = dk.substr(0, dk.size() - 1) + "X";
    // A valid move sent along with bad keys: if labels were applied before the keys were checked,
    // the pin comparison in the loop would catch it.
    const std::string relayMove = "," + member("relay", "GPIO16");
    struct Case {
        const char* what;
        std::string body;
        const char* error;
    } cases[] = {
        {"no device_key", "{\"api_key\":\"" + std::string(kApiKey) + "\"" + relayMove + "}", "invalid device_key"},
        {"wrong device_key", "{" + member("device_key", wrongDk) + "," + member("api_key", kApiKey) + "}",
         "invalid device_key"},
        {"device_key prefix", "{" + member("device_key", dk.substr(0, 5)) + "," + member("api_key", kApiKey) + "}",
         "invalid device_key"},
        {"device_key longer", "{" + member("device_key", dk + "0") + "," + member("api_key", kApiKey) + "}",
         "invalid device_key"},
        {"device_key other case", "{" + member("device_key", "TALLY-BOX-" + dk.substr(10)) + "}",
         "invalid device_key"},
        {"no api_key", "{" + member("device_key", dk) + relayMove + "}", "invalid api_key"},
        {"wrong api_key", "{" + member("device_key", dk) + "," + member("api_key", "api-key-0123456780") + "}",
         "invalid api_key"},
        {"api_key with a trailing space", "{" + member("device_key", dk) + "," + member("api_key", kApiKey + std::string(" ")) + "}",
         "invalid api_key"},
        {"empty body", "", "invalid device_key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = post(c.body);
        EXPECT_EQ(r.code, 403);
        EXPECT_EQ(r.contentType, "application/json");
        EXPECT_EQ(r.body, errorBody(c.error));
        // Exactly one answer: a handler that carried on after refusing would send a second one.
        EXPECT_EQ(r.sends, 1);
        EXPECT_EQ(currentPins(), compiledPins());
    }
}

// The body repeats the held key, so both sides match and only the length rule can refuse it. The
// empty key matters most, as a unit without credentials would otherwise accept an empty api_key.
// The limit is tested on both sides: 11 characters give 403, 12 give 200.
TEST_F(GpioApply, AShortApiKeyNeverAuthorises) {
    for (const char* held : {"", "a", "api-key-012" /* 11 characters */}) {
        SCOPED_TRACE(held);
        saveCredentials(deviceKey, held);
        auto r = apply(member("relay", "GPIO16"));  // sends exactly the held key
        EXPECT_EQ(r.code, 403);
        EXPECT_EQ(r.body, errorBody("invalid api_key"));
        EXPECT_EQ(currentPins(), compiledPins());
    }
    saveCredentials(deviceKey, "api-key-0123");  // 12 characters
    EXPECT_EQ(apply("").code, 200);
}

TEST_F(GpioApply, OtherMethodsDoNotReachTheHandler) {
    if (kLanBuild) {
        // Over the W5500 as over WiFi: only POST reaches the handler.
        for (const char* method : {"GET", "PUT", "HEAD"}) {
            // The keys are right in each of these requests, so the 404 comes from the method
            // alone.
            auto r = lanRequest(method, "/api/gpio/apply", keysBody(""));
            EXPECT_EQ(r.code, 404) << method;
            EXPECT_EQ(r.body, errorBody("not found"));
        }
        // The path has to match in full, while a query string is cut off before the comparison: /x
        // gives 404 and ?x=1 still reaches the handler.
        EXPECT_EQ(lanRequest("POST", "/api/gpio/apply/x", keysBody("")).code, 404);
        EXPECT_EQ(lanRequest("POST", "/api/gpio/apply?x=1", keysBody("")).code, 200);
        return;
    }
    // The route is registered for POST only, so a GET matches nothing and ends in the not-found
    // answer.
    EXPECT_EQ(fake::request(HTTP_GET, "/api/gpio/apply").code, 404);
    // The handler itself refuses anything but POST wherever it is routed.
    setupServer.on("/probe", HTTP_ANY, handleGPIOApply);
    // Valid keys again, so the 405 can only come from the handler's own method check.
    auto r = fake::request(HTTP_GET, "/probe", keysBody(""));
    EXPECT_EQ(r.code, 405);
    EXPECT_EQ(r.contentType, "application/json");
    EXPECT_EQ(r.body, errorBody("POST required"));
}

// Moves the coin input and checks both ends of the move: the old pin must lose its interrupt
// handler, or a signal there would still add credit, and the new pin must get the edge and pull
// mode of the build.
TEST_F(GpioApply, MovedCoinInputCountsOnlyOnTheNewPin) {
    const int oldCoin = gpioCoinPin;
    auto r = post(keysBody(member("coin", kFreeLabel)));
    ASSERT_EQ(r.code, 200);
    EXPECT_EQ(r.contentType, "application/json");
    EXPECT_EQ(r.body, kAppliedBody);
    EXPECT_EQ(gpioCoinPin, kFreePin);

    EXPECT_FALSE(fake::interruptAttached(oldCoin));
    // An active-low input rests high on its pull-up and a pulse begins with a falling edge; an
    // active-high one is driven from outside and begins with a rising edge.
    EXPECT_EQ(fake::interruptMode(kFreePin), kPulseActiveLow ? FALLING : RISING);
    EXPECT_EQ(fake::pinModeOf(kFreePin), kPulseActiveLow ? INPUT_PULLUP : INPUT);

    // Far from time zero, so that a pulse missing from the count means a detached pin and not one
    // dropped by the debounce time.
    fake::setMillis(10000);
    pulse(oldCoin);
    EXPECT_EQ(pulseQueue, 0);
    pulse(kFreePin);
    EXPECT_EQ(pulseQueue, 1);

    // The expected line is built from the pins in force, so it holds for every bench header,
    // whatever its compiled-in pins are.
    Pins p = currentPins();
    EXPECT_EQ(lastSerialLine(),
              "Remote GPIO applied: relay=" + std::to_string(p.relay) + " coin=" + std::to_string(kFreePin) + " setup=" + std::to_string(p.setup) +
                  " insert=" + std::to_string(p.insertLed) + " power=" + std::to_string(p.powerLed) +
                  " bill=" + std::to_string(p.bill));
}

// Applies a move and two disabled inputs, then restarts twice: once with the flash as it is and
// once with another build's token in it. The assignment must come back both times.
TEST_F(GpioApply, AssignmentSurvivesRestartAndReflash) {
    ASSERT_EQ(apply(member("coin", kFreeLabel) + "," + member("bill", "Disabled") + "," + member("setup", "none")).code,
              200);
    Pins applied = currentPins();
    EXPECT_EQ(applied.bill, -1);
    EXPECT_EQ(applied.setup, -1);

    // The pins lie one byte each behind the relay's: +1 is coin, +2 setup and +5 bill. A disabled
    // pin is -1 in memory and 255 in flash, as a byte cannot hold a negative number.
    const auto& f = fake::flash();
    EXPECT_EQ(f[layout::kGpioMagic], layout::kGpioMagicByte);
    EXPECT_EQ(f[layout::kGpioRelay + 1], kFreePin);
    EXPECT_EQ(f[layout::kGpioRelay + 2], 255);
    EXPECT_EQ(f[layout::kGpioRelay + 5], 255);

    restart();
    EXPECT_EQ(currentPins(), applied);
    fake::setMillis(10000);
    // One pulse on the stored pin and one on the compiled-in pin: a count of 1 shows that the
    // restart attached only the stored one.
    pulse(kFreePin);
    pulse(compiledPins().coin);
    EXPECT_EQ(pulseQueue, 1);
    EXPECT_FALSE(fake::interruptAttached(compiledPins().bill));

    // A token that differs from the build's own stands for newly flashed firmware, which must not
    // throw the stored pins away.
    presetSlot(layout::kToken, "a-build-with-another-token");
    restart();
    EXPECT_EQ(currentPins(), applied);
}

// Sending the pins already in use is still a full apply: it stores them, drives the outputs to
// their idle levels and attaches the inputs again. The outputs are put into the wrong state first,
// so the level checks below cannot pass by themselves.
TEST_F(GpioApply, RepeatingTheCurrentPinsStoresThemAndGoesReadyIdle) {
    Pins before = currentPins();
    setRelayBootLock();
    EXPECT_EQ(fake::pinLevel(before.relay), levelFor(true, kRelayActiveLow));  // boot lock
    fake::drivePin(before.powerLed, levelFor(false, kLedActiveLow));           // as if it had gone out

    // Counted before the request, so the test also notices an apply that skips the commit because
    // nothing changed, or one that commits more than once.
    int commits = fake::eepromCommits();
    // The relay is sent as quoted digits and the coin as a bare number after a space; both forms
    // have to be read as pin numbers.
    auto r = apply(member("relay", std::to_string(before.relay)) + ",\"coin\": " + std::to_string(before.coin));
    ASSERT_EQ(r.code, 200);
    EXPECT_EQ(currentPins(), before);
    EXPECT_EQ(fake::eepromCommits(), commits + 1);
    EXPECT_EQ(fake::flash()[layout::kGpioMagic], layout::kGpioMagicByte);

    EXPECT_EQ(fake::pinLevel(before.relay), levelFor(false, kRelayActiveLow));
    EXPECT_EQ(fake::pinLevel(before.insertLed), levelFor(false, kLedActiveLow));
    EXPECT_EQ(fake::pinLevel(before.powerLed), levelFor(true, kLedActiveLow));
    // The inputs are attached again and count.
    fake::setMillis(10000);
    pulse(before.coin);
    pulse(before.bill);
    EXPECT_EQ(pulseQueue, 2);
}

// A refused assignment must leave memory, flash and interrupts as they were. Where a body breaks
// several rules, the order of the checks decides the message: with setup and bill on GPIO4 and
// coin and insert_led on GPIO5, the coin pair is reported although setup comes first in the body.
TEST_F(GpioApply, InvalidAssignmentChangesNothing) {
    struct Case {
        const char* what;
        std::string members;
        bool esp32Only;
        const char* error;
    } cases[] = {
        {"relay and coin on one pin", "\"relay\":\"" + kFreeLabel + "\",\"coin\":" + std::to_string(kFreePin), false,
         "GPIO conflict: relay and coin"},
        {"two conflicts, first pair reported",
         "\"setup\":\"GPIO4\",\"bill\":\"GPIO4\",\"coin\":\"GPIO5\",\"insert_led\":\"GPIO5\",\"relay\":\"GPIO16\","
         "\"power_led\":\"GPIO0\"",
         false,
         // The ESP32 LAN bench has its W5500 select on GPIO5.
         kEsp32 && kLanBuild ? "coin pin cannot use GPIO5: the W5500 bus's CS" : "GPIO conflict: coin and insert_led"},
        {"relay disabled", "\"relay\":\"Disabled\"", false, "relay and coin pins cannot be Disabled"},
        {"coin disabled", "\"coin\":\"off\"", false, "relay and coin pins cannot be Disabled"},
        {"power LED on an input-only pin", "\"power_led\":\"GPIO35\"", true, "output pin cannot use input-only GPIO"},
        {"output rule first", "\"relay\":\"-\",\"insert_led\":\"D36\"", true, "output pin cannot use input-only GPIO"},
    };
    for (const auto& c : cases) {
        // GPIO35 and GPIO36 are input-only pins of the ESP32; the ESP8266 has no such pins, so the
        // rule cannot be reached there.
        if (c.esp32Only && !kEsp32) continue;
        SCOPED_TRACE(c.what);
        // auto makes a copy here. A reference to flash() would compare the array with itself and
        // never fail.
        auto flashBefore = fake::flash();
        Pins before = currentPins();
        auto r = apply(c.members);
        EXPECT_EQ(r.code, 400);
        EXPECT_EQ(r.contentType, "application/json");
        EXPECT_EQ(r.body, errorBody(c.error));
        EXPECT_EQ(currentPins(), before);
        EXPECT_EQ(fake::flash(), flashBefore);
        // The inputs must still be attached: a refusal that came after detaching them would leave
        // the unit deaf to coins and bills.
        EXPECT_TRUE(fake::interruptAttached(before.coin));
        EXPECT_TRUE(fake::interruptAttached(before.bill));
        EXPECT_EQ(fake::pinModeOf(kFreePin), -1) << "a refused pin was set up";
    }
}

// Pins the board cannot use at all are refused like any invalid assignment:
// nothing stored, nothing set up, the old pins in force. Labels that cannot
// be read still fall back to the current pin.
TEST_F(GpioApply, PinsTheBoardCannotUseAreRefused) {
    struct Case {
        const char* what;
        std::string members;
        const char* esp8266;  // the error, or nullptr when accepted
        const char* esp32;
    } cases[] = {
        {"coin on D0", "\"coin\":\"D0\"", "coin pin cannot use GPIO16: no interrupt on this pin", nullptr},
        {"bill on GPIO16", "\"bill\":\"GPIO16\"", "bill pin cannot use GPIO16: no interrupt on this pin", nullptr},
        {"relay on GPIO16", "\"relay\":\"GPIO16\"",
         kLanBuild ? "GPIO conflict: relay and insert_led" /* the ESP8266 LAN bench's insert LED */ : nullptr, nullptr},
        {"setup on GPIO16", "\"setup\":\"16\"", "setup pin cannot use GPIO16: no pull-up for the setup button",
         nullptr},
        {"setup on GPIO34", "\"setup\":\"GPIO34\"", "setup pin cannot use GPIO34: no such GPIO on this chip",
         "setup pin cannot use GPIO34: no pull-up for the setup button"},
        {"relay on GPIO6", "\"relay\":\"GPIO6\"", "relay pin cannot use GPIO6: wired to the flash chip",
         "relay pin cannot use GPIO6: wired to the flash chip"},
        {"coin on GPIO9", "\"coin\":9", "coin pin cannot use GPIO9: wired to the flash chip",
         "coin pin cannot use GPIO9: wired to the flash chip"},
        {"power LED on D11 (ESP32)", "\"power_led\":\"D11\"", nullptr /* D11: no such label, falls back */,
         "power_led pin cannot use GPIO11: wired to the flash chip"},
        {"insert LED on GPIO17", "\"insert_led\":\"GPIO17\"",
         "insert_led pin cannot use GPIO17: no such GPIO on this chip", nullptr},
        {"bill on GPIO39", "\"bill\":\"GPIO39\"", "bill pin cannot use GPIO39: no such GPIO on this chip", nullptr},
        {"relay on GPIO20", "\"relay\":\"GPIO20\"", "relay pin cannot use GPIO20: no such GPIO on this chip",
         "relay pin cannot use GPIO20: no such GPIO on this chip"},
        {"setup on GPIO24", "\"setup\":\"GPIO24\"", "setup pin cannot use GPIO24: no such GPIO on this chip",
         "setup pin cannot use GPIO24: no such GPIO on this chip"},
        {"coin on GPIO28", "\"coin\":\"28\"", "coin pin cannot use GPIO28: no such GPIO on this chip",
         "coin pin cannot use GPIO28: no such GPIO on this chip"},
        {"relay on GPIO31", "\"relay\":\"GPIO31\"", "relay pin cannot use GPIO31: no such GPIO on this chip",
         "relay pin cannot use GPIO31: no such GPIO on this chip"},
        {"GPIO40 still falls back", "\"coin\":\"GPIO40\"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the compiled-in pins, so a conflict can only come from the label
        // under test and not from an earlier accepted move.
        restart();  // the pins as compiled in, the stored block untouched
        ASSERT_EQ(currentPins(), compiledPins());
        auto flashBefore = fake::flash();
        const char* error = kEsp32 ? c.esp32 : c.esp8266;
        auto r = apply(c.members);
        // A null error covers both real moves and labels that fall back, such as GPIO40, so only
        // the status is checked and not the resulting pins.
        if (!error) {
            EXPECT_EQ(r.code, 200) << r.body;
            // Put the compiled-in pins back for the next case.
            fake::flash() = flashBefore;
            // The pins in memory still hold the accepted move; the restart at the top of the next
            // case reads the restored flash and brings the old ones back.
            continue;
        }
        EXPECT_EQ(r.code, 400);
        EXPECT_EQ(r.contentType, "application/json");
        EXPECT_EQ(r.body, errorBody(error));
        EXPECT_EQ(currentPins(), compiledPins());
        EXPECT_EQ(fake::flash(), flashBefore);
        EXPECT_TRUE(fake::interruptAttached(compiledPins().coin));
    }
}

#if defined(ESP32)
// GPIO34 has no internal pull-up on the ESP32, so as the bill input it is set up as plain INPUT
// but keeps the falling edge. The second half disables bill in the same body that moves coin,
// because bill still holds GPIO34 and the two would conflict.
TEST_F(GpioApply, Esp32BillOnGpio34IsAPlainInput) {
    auto r = apply(member("bill", "GPIO34"));
    ASSERT_EQ(r.code, 200);
    EXPECT_EQ(gpioBillPin, 34);
    EXPECT_EQ(fake::pinModeOf(34), INPUT);  // no pull-up, though the inputs are active low
    EXPECT_EQ(fake::pinModeOf(gpioCoinPin), INPUT_PULLUP);
    EXPECT_EQ(fake::interruptMode(34), FALLING);
    // 33 is the compiled-in bill pin, which has to be released by the move.
    EXPECT_FALSE(fake::interruptAttached(33));

    fake::setMillis(10000);
    pulse(34);
    EXPECT_EQ(pulseQueue, 1);

    // The same pin as coin input gets the pull-up: the rule is the bill input's.
    ASSERT_EQ(apply(member("bill", "none") + "," + member("coin", "34")).code, 200);
    EXPECT_EQ(fake::pinModeOf(34), INPUT_PULLUP);
}
#endif

// The same request has opposite results: a LAN build needs the select line for its network chip
// and refuses it, while a WiFi build may use the pin as an ordinary relay output.
TEST_F(GpioApply, W5500BusPinsAreTheUnitsOnlyInWiFiBuilds) {
    const int cs = kEsp32 ? 5 : 15;  // the bench headers' select
    auto r = apply(member("relay", "GPIO" + std::to_string(cs)));
    if (kLanBuild) {
        EXPECT_EQ(r.code, 400);
        EXPECT_EQ(r.body, errorBody("relay pin cannot use GPIO" + std::to_string(cs) + ": the W5500 bus's CS"));
        EXPECT_EQ(currentPins(), compiledPins());
        EXPECT_EQ(fake::pinModeOf(cs), -1);
    } else {
        EXPECT_EQ(r.code, 200);
        EXPECT_EQ(gpioRelayPin, cs);
        EXPECT_EQ(fake::pinModeOf(cs), OUTPUT);
    }
}

// Cuts bodies off at awkward places and feeds in binary and very long ones. Without complete keys
// the answer is 403; with them an unreadable member falls back to the current pin, so the answer
// is 200 and the pins stay as compiled in.
TEST_F(GpioApply, BodiesOfAnyShapeGetTheDocumentedAnswer) {
    std::string binary;
    // Covers every byte value, including zero, quote and backslash, so a parser that stops at the
    // first zero byte or trips over a stray quote is exercised.
    for (int i = 0; i < 256; i++) binary.push_back(static_cast<char>(i));
    const std::string keyed = keysBody("");
    // Leaves the object open so that a damaged member can be added behind valid keys.
    const std::string open = keyed.substr(0, keyed.size() - 1);  // without the closing brace
    struct Case {
        const char* what;
        std::string body;
        int code;
    } cases[] = {
        {"one quote", "\"", 403},
        {"key name only", "\"device_key\"", 403},
        {"key and colon", "{\"device_key\":", 403},
        {"unterminated key value", "{\"device_key\":\"tally-box-", 403},
        {"backslash at the end", "{\"device_key\":\"\\", 403},
        {"binary bytes", binary, 403},
        {"binary after the keys", open + "," + binary, 200},
        {"no quotes", std::string(4096, '{'), 403},
        {"huge device_key", "{\"device_key\":\"" + std::string(200000, 'k') + "\"}", 403},
        {"huge unterminated member after the keys", open + ",\"relay\":\"" + std::string(200000, ' '), 200},
        {"member name at the very end", open + ",\"coin\"", 200},
        {"member colon at the very end", open + ",\"coin\":", 200},
        {"member escape at the very end", open + ",\"coin\":\"\\", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = post(c.body);
        // The W5500's reader takes requests up to 2048 bytes, head included.
        bool tooLargeForLan = kLanBuild && lanConnected && c.body.size() > 1500;
        // The 4096 and 200000 byte bodies exceed the LAN reader's limit and get 413 before any key
        // is looked at; the short ones keep their own code. The 1500 in the test above leaves 548
        // of the 2048 bytes for the request head.
        EXPECT_EQ(r.code, tooLargeForLan ? 413 : c.code);
        EXPECT_EQ(currentPins(), compiledPins());
    }
}

// Random bodies that carry the right keys: whatever the labels, the answer is
// 200 or 400, the pins in force always pass validation, and after a 200 the
// stored block holds exactly them.
TEST_F(GpioApply, RandomLabelsNeverLeaveAnInvalidAssignment) {
    // A fixed seed gives the same bodies on each run, so a failure can be repeated. The pins are
    // not reset between rounds: each body meets the assignment the last accepted one left behind.
    std::mt19937 rng(20261215);
    const char* keys[] = {"relay", "coin", "setup", "insert_led", "power_led", "bill"};
    const char* pieces[] = {"GPIO", "D", "gpio ", "-", "1", "3", "4", "5", "13", "15", "16", "34", "39", "40",
                            "Disabled", "n/a", "\"", "\\", ":", ",", "}", " ", "x", "\xff", "\x00"};
    int accepted = 0;
    for (int n = 0; n < 600; n++) {
        std::string members;
        // One to six members with keys drawn independently, so the same key can appear twice in a
        // body.
        int count = 1 + static_cast<int>(rng() % 6);
        for (int m = 0; m < count; m++) {
            if (!members.empty()) members += ",";
            members += "\"" + std::string(keys[rng() % 6]) + "\":";
            // Three out of four values open with a quote, and four out of five of those are closed
            // again below, which leaves a steady share of bare and unterminated values.
            bool quoted = rng() % 4 != 0;
            if (quoted) members += "\"";
            // Up to three pieces form a label: GPIO, 1 and 5 give the valid GPIO15, while most
            // other mixtures are nonsense.
            int len = static_cast<int>(rng() % 4);
            for (int k = 0; k < len; k++) {
                const char* piece = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
                // The zero-byte piece looks like an empty C string, so it is added explicitly as
                // one zero character; otherwise it would add nothing.
                members += *piece ? std::string(piece) : std::string(1, '\0');
            }
            if (quoted && rng() % 5 != 0) members += "\"";
        }
        std::string body = keysBody(members);
        // The new length is 0 to size - 1, so at least one byte goes. A cut through the keys
        // explains the 403 allowed below.
        if (rng() % 3 == 0) body.resize(rng() % body.size());  // cut anywhere, keys included

        auto r = post(body);
        ASSERT_TRUE(r.code == 200 || r.code == 400 || r.code == 403) << r.code;
        String err;
        // Checked after refusals too: a rejected body must not leave half of its pins in force.
        ASSERT_TRUE(validatePins(err)) << err.bytes();
        if (r.code == 200) {
            accepted++;
            const auto& f = fake::flash();
            // Read from the raw bytes instead of through the firmware's loader, so a mistake
            // shared by saving and loading cannot hide. byteToPin() turns the stored 255 back into
            // -1.
            Pins stored = {byteToPin(f[901]), byteToPin(f[902]), byteToPin(f[903]),
                           byteToPin(f[904]), byteToPin(f[905]), byteToPin(f[906])};
            ASSERT_EQ(stored, currentPins());
            // An accepted coin input always counts.
            ASSERT_TRUE(fake::interruptAttached(gpioCoinPin)) << gpioCoinPin;
        }
    }
    // The flash and interrupt checks run only after a 200. If nearly all bodies were refused, the
    // test would pass without having tested them, so more than 50 of the 600 must be accepted.
    EXPECT_GT(accepted, 50) << "the generator hardly reaches the apply path";
}

} // namespace
