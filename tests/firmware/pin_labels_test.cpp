// Pin labels as the pin endpoint reads them, the output rule, validation
// with its messages and pair order, and the JSON member reader.
#include "bench.h"

namespace {

class PinLabels : public UnitTest {};

// No row of LabelTable reads as pin 7 by its own meaning, so a 7 can only be the fallback handed
// back.
constexpr int kFallback = 7;

// Blanks and letter case do not matter, and text after the digits is ignored, so GPIO5X gives 5.
// The boards differ only for D labels: D5 is 14 on ESP8266 and 5 on ESP32. Text without digits
// that is no disabling word, such as RELAY, reads as 0 and so names GPIO0, while an empty or blank
// label takes the fallback. The disabling words give -1, but the plain number -1 does not.
TEST_F(PinLabels, LabelTable) {
    struct Case {
        const char* label;
        int esp8266;
        int esp32;
    } cases[] = {
        {" gp io 5 ", 5, 5},
        {"GPIO5X", 5, 5},
        {"gpio0", 0, 0},
        {"GPIO39", 39, 39},
        {"GPIO40", kFallback, kFallback},
        {"GPIO-1", kFallback, kFallback},
        {"GPIO99999999999999999999", kFallback, kFallback},
        {"D5", 14, 5},
        {"d0", 16, 0},
        {"D8", 15, 8},
        {"D9", kFallback, 9},
        {"D39", kFallback, 39},
        {"D40", kFallback, kFallback},
        {"D-1", kFallback, -1},
        {"D", 16, 0},  // no digits read as 0
        {"n/a", -1, -1},
        {"Disabled", -1, -1},
        {"disable", -1, -1},
        {"NONE", -1, -1},
        {"off", -1, -1},
        {"na", -1, -1},
        {"-", -1, -1},
        {"", kFallback, kFallback},
        {"   ", kFallback, kFallback},
        {"13", 13, 13},
        {" 13 ", 13, 13},
        {"-3", kFallback, kFallback},
        {"-1", kFallback, kFallback},
        {"40", kFallback, kFallback},
        {"RELAY", 0, 0},
        {"true", 0, 0},
        {"99999999999999999999", kFallback, kFallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePinLabel(c.label, kFallback), kEsp32 ? c.esp32 : c.esp8266) << '"' << c.label << '"';
}

// An unknown D label gives -2, kept apart from -1 for a disabled pin: D40 is -2 here on both
// boards and ends as the fallback in LabelTable.
TEST_F(PinLabels, DLabelTable) {
#if defined(ESP32)
    for (int d : {0, 5, 21, 39}) EXPECT_EQ(dLabelToGPIO(d), d);
    EXPECT_EQ(dLabelToGPIO(-1), -1);
    EXPECT_EQ(dLabelToGPIO(40), -2);
#else
    // The index is the D number, so D5 is GPIO14; the table ends at D8, which makes D9 the first
    // label refused.
    const int table[] = {16, 5, 4, 0, 2, 14, 12, 13, 15};
    for (int d = 0; d <= 8; d++) EXPECT_EQ(dLabelToGPIO(d), table[d]) << "D" << d;
    for (long d : {-1L, 9L, 100L}) EXPECT_EQ(dLabelToGPIO(d), -2) << "D" << d;
#endif
}

// -1 passes because an optional output may be disabled; validatePins refuses it for relay and coin
// in a check of its own.
TEST_F(PinLabels, OutputRule) {
    EXPECT_TRUE(validPinForOutput(-1));
    EXPECT_TRUE(validPinForOutput(0));
    EXPECT_TRUE(validPinForOutput(33));
    EXPECT_FALSE(validPinForOutput(40));
    EXPECT_FALSE(validPinForOutput(-2));
    // GPIO34 to 39 are input-only on the ESP32, so the rule refuses them on that board alone.
    for (int pin = 34; pin <= 39; pin++) EXPECT_EQ(validPinForOutput(pin), !kEsp32) << pin;
}

// The cases' pins, moved off the W5500 bus of the LAN bench builds (ESP8266
// GPIO14, 12, 13 and 15; ESP32 GPIO5, 18, 19 and 23), so that they test the
// order of the other checks there too.
int offBus(int pin) {
    if (!kLanBuild) return pin;
    if (kEsp32) return pin == 5 ? 25 : pin;
    // No case uses the replacement pins itself, so distinct pins stay distinct and a shared pin
    // stays shared: 12 and 12 become 3 and 3, still a conflict. A new case with pin 0, 1 or 3
    // would break this.
    switch (pin) {
    case 14: return 1;
    case 12: return 3;
    case 13: return 0;
    default: return pin;
    }
}

// The output rule comes before the check for disabled pins: relay -1 with the insert LED on 39
// reports the input-only pin. Among conflicts the first pair wins: with coin and insert LED on 5,
// and setup and bill on 4, only coin and insert_led are named. Pins at -1 never conflict with each
// other.
TEST_F(PinLabels, ValidationMessagesInOrder) {
    struct Case {
        const char* what;
        Pins pins;  // relay, coin, setup, insert, power, bill
        bool esp32Only;
        const char* message;  // nullptr: valid
    } cases[] = {
        {"distinct pins", {14, 12, 4, 5, 2, 13}, false, nullptr},
        {"optional pins disabled", {14, 12, -1, -1, -1, -1}, false, nullptr},
        {"relay and coin on one pin", {12, 12, 4, 5, 2, 13}, false, "GPIO conflict: relay and coin"},
        {"first pair in table order", {14, 5, 4, 5, 2, 4}, false, "GPIO conflict: coin and insert_led"},
        {"power LED and bill", {14, 12, 4, 5, 13, 13}, false, "GPIO conflict: power_led and bill"},
        {"relay disabled", {-1, 12, 4, 5, 2, 13}, false, "relay and coin pins cannot be Disabled"},
        {"coin disabled", {14, -1, 4, 5, 2, 13}, false, "relay and coin pins cannot be Disabled"},
        {"relay outside the range", {40, 12, 4, 5, 2, 13}, false, "output pin cannot use input-only GPIO"},
        {"power LED input-only", {14, 12, 4, 5, 35, 13}, true, "output pin cannot use input-only GPIO"},
        {"output rule before disabled", {-1, 12, 4, 39, 2, 13}, true, "output pin cannot use input-only GPIO"},
        {"bill on an input-only pin", {14, 12, 4, 5, 2, 34}, true, nullptr},
    };
    for (const auto& c : cases) {
        if (c.esp32Only && !kEsp32) continue;
        SCOPED_TRACE(c.what);
        gpioRelayPin = offBus(c.pins.relay);
        gpioCoinPin = offBus(c.pins.coin);
        gpioSetupPin = offBus(c.pins.setup);
        gpioInsertLedPin = offBus(c.pins.insertLed);
        gpioPowerLedPin = offBus(c.pins.powerLed);
        gpioBillPin = offBus(c.pins.bill);
        // A fresh string for each row keeps an earlier row's message from passing for this one's.
        String err;
        bool ok = validatePins(err);
        if (c.message) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(err, c.message);
        } else {
            EXPECT_TRUE(ok) << err.bytes();
        }
    }
}

TEST_F(PinLabels, JsonStringValue) {
    struct Case {
        // A std::string with an explicit length carries the NUL of the last row, where a plain
        // literal would end at x.
        std::string json;
        const char* key;
        std::string value;
    } cases[] = {
        {R"({"a":"x"})", "a", "x"},
        {R"({"a" : "x"})", "a", "x"},
        {"{\"a\":\r\n\t \"x\"}", "a", "x"},
        {R"({"a":13})", "a", "13"},
        {R"({"a":13 ,"b":1})", "a", "13 "},
        {R"({"a":true})", "a", "true"},
        {R"({"a":null,"b":2})", "a", "null"},
        {R"({"a":})", "a", ""},
        {R"({"a":"x\"y"})", "a", "x\"y"},
        {R"({"a":"x\ny\\"})", "a", "xny\\"},
        {R"({"a":"\u0041"})", "a", "u0041"},
        {R"({"a":"unterminated)", "a", "unterminated"},
        {R"({"a":"ends in a backslash\)", "a", "ends in a backslash"},
        {R"({"a":)", "a", ""},
        {R"({"a":   )", "a", ""},
        {R"({"a")", "a", ""},
        {R"({"b":"x"})", "a", ""},
        {R"({"a":"first","a":"second"})", "a", "first"},
        {R"({"ba":"x","a":"y"})", "a", "y"},
        {"", "a", ""},
        {"\"a\"", "a", ""},
        {std::string("{\"a\":\"x\0y\"}", 11), "a", std::string("x\0y", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonStringValue(String::fromBytes(c.json), c.key).bytes(), c.value) << c.json;
}

} // namespace
