// The sketch's pin rules held to the flasher's (engine/firmware/pin_rules.h),
// in both directions: whatever the flasher refuses for this build's board
// and network mode, the sketch refuses for the same reason, and whatever the
// sketch refuses, the flasher does too. Per pin over every unit function and
// GPIO 0 to 39, then the rules of the whole set (relay and coin required, no
// pin used twice), the words for no pin, and once through the endpoint.
#include <cctype>
#include <random>

#include "engine/firmware/pin_labels.h"
#include "refused_pins.h"

namespace {

using refused::headerPins;
using refused::kBoard;
using refused::kKeys;
using refused::kNetwork;

std::string gpioLabel(int gpio) { return gpio == -1 ? "Disabled" : "GPIO" + std::to_string(gpio); }

// The flasher's verdict on six unit pins with this build's W5500 pins.
Error flasherVerdict(const int (&unit)[kUnitPinCount]) {
    PinLabels labels;
    const PinGpios lan = headerPins();
    for (size_t i = 0; i < kPinFieldCount; ++i)
        labels[i] = gpioLabel(i < kUnitPinCount ? unit[i] : static_cast<int>(lan[i]));
    return checkPins(kBoard, kNetwork, labels).err;
}

// The sketch's verdict on the same six pins, through its own variables.
bool sketchAccepts(const int (&unit)[kUnitPinCount], String& err) {
    int* vars[] = {&gpioRelayPin, &gpioCoinPin, &gpioSetupPin, &gpioInsertLedPin, &gpioPowerLedPin, &gpioBillPin};
    for (size_t i = 0; i < kUnitPinCount; ++i) *vars[i] = unit[i];
    return validatePins(err);
}

// The sketch's reason as the flasher's kind of problem.
PinVerdict asVerdict(const char* why) {
    if (!why) return {};
    const std::string text = why;
    const std::string bus = "the W5500 bus's ";
    if (text.rfind(bus, 0) == 0) {
        for (const char* line : {"SCK", "MISO", "MOSI", "CS", "RST"})
            if (text == bus + line) return {PinProblem::BusLine, line};
    }
    if (text == "no such GPIO on this chip") return {PinProblem::NotAGpio};
    if (text == "wired to the flash chip") return {PinProblem::FlashChip};
    if (text == "input only") return {PinProblem::InputOnly};
    if (text == "no interrupt on this pin") return {PinProblem::NoInterrupt};
    if (text == "no pull-up for the setup button") return {PinProblem::NoPullUp};
    ADD_FAILURE() << "a reason the flasher does not know: " << text;
    return {PinProblem::None};
}

std::string kindText(const PinVerdict& v) {
    return v.problem == PinProblem::None ? "usable" : problemText(v, kBoard);
}

class BoardTable : public UnitTest {};

}  // namespace

TEST_F(BoardTable, EachPinIsRefusedWhereTheFlasherRefusesItForTheSameReason) {
    const PinGpios lan = headerPins();
    int refused = 0;
    for (size_t field = 0; field < kUnitPinCount; ++field) {
        for (int gpio = 0; gpio <= 39; ++gpio) {
            SCOPED_TRACE(std::string(kKeys[field]) + " on GPIO" + std::to_string(gpio));
            const PinVerdict table = pinVerdict(kBoard, kNetwork, pinFieldAt(field), gpio, lan);
            const PinVerdict sketch = asVerdict(boardRefusesPin(static_cast<int>(field), gpio));
            EXPECT_EQ(kindText(sketch), kindText(table));
            refused += table.problem != PinProblem::None;
        }
    }
    // Both boards lose GPIO 6 to 11 to the flash chip, for all six functions.
    EXPECT_GE(refused, 6 * 6);
    // No pin passes either side; outside 0..39 both refuse.
    EXPECT_EQ(boardRefusesPin(0, -1), nullptr);
    for (int gpio : {40, 63, 99, -2}) {
        EXPECT_NE(boardRefusesPin(1, gpio), nullptr) << gpio;
        EXPECT_NE(pinVerdict(kBoard, kNetwork, PinField::Coin, gpio, lan).problem, PinProblem::None) << gpio;
    }
}

// The rules of the set, on the compiled-in pins (which both accept) with one
// pin taken away or one pin doubled, then on random sets.
TEST_F(BoardTable, TheWholeSetIsRefusedWhereTheFlasherRefusesIt) {
    const Pins c = compiledPins();
    const int base[kUnitPinCount] = {c.relay, c.coin, c.setup, c.insertLed, c.powerLed, c.bill};
    String err;
    ASSERT_FALSE(flasherVerdict(base)) << flasherVerdict(base).text();
    ASSERT_TRUE(sketchAccepts(base, err)) << err.bytes();

    for (size_t field = 0; field < kUnitPinCount; ++field) {
        SCOPED_TRACE(std::string(kKeys[field]) + " Disabled");
        int pins[kUnitPinCount];
        std::copy(std::begin(base), std::end(base), pins);
        pins[field] = -1;
        const bool required = pinRow(pinFieldAt(field)).required;
        EXPECT_EQ(static_cast<bool>(flasherVerdict(pins)), required);
        EXPECT_EQ(!sketchAccepts(pins, err), required) << err.bytes();
    }
    for (size_t a = 0; a < kUnitPinCount; ++a) {
        for (size_t b = a + 1; b < kUnitPinCount; ++b) {
            for (size_t on : {a, b}) {
                int pins[kUnitPinCount];
                std::copy(std::begin(base), std::end(base), pins);
                pins[on == a ? b : a] = pins[on];
                SCOPED_TRACE(std::string(kKeys[a]) + " and " + kKeys[b] + " on GPIO" + std::to_string(pins[on]));
                if (pins[on] == -1) continue;
                EXPECT_TRUE(flasherVerdict(pins));
                EXPECT_FALSE(sketchAccepts(pins, err));
            }
        }
    }

    // Random sets, mostly of the chip's GPIOs and no pin, so that accepted
    // sets come up too and the set rules and the per-pin rules meet in every
    // order.
    std::vector<int> chip = {-1};
    for (int g = 0; g <= 39; ++g)
        if (inSet(boardFacts(kBoard).gpios, g)) chip.push_back(g);
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> any(-1, 39);
    std::uniform_int_distribution<size_t> ofChip(0, chip.size() - 1);
    int accepted = 0;
    for (int n = 0; n < 20000; ++n) {
        int pins[kUnitPinCount];
        for (int& p : pins) p = n % 4 == 0 ? any(rng) : chip[ofChip(rng)];
        const bool flasher = !flasherVerdict(pins);
        const bool sketch = sketchAccepts(pins, err);
        ASSERT_EQ(sketch, flasher) << "relay " << pins[0] << " coin " << pins[1] << " setup " << pins[2] << " insert "
                                   << pins[3] << " power " << pins[4] << " bill " << pins[5] << ": sketch says "
                                   << (sketch ? "ok" : err.bytes()) << ", flasher "
                                   << flasherVerdict(pins).text();
        accepted += flasher;
    }
    EXPECT_GT(accepted, 0);
}

TEST_F(BoardTable, BothTakeTheSameWordsForNoPin) {
    std::vector<std::string> sketchWords(std::begin(noPinWords), std::end(noPinWords));
    std::vector<std::string> tableWords(kNoPinWords.begin(), kNoPinWords.end());
    EXPECT_EQ(sketchWords, tableWords);
    for (const std::string& word : tableWords) {
        std::string typed = " " + word + " ";
        for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        SCOPED_TRACE(typed);
        EXPECT_EQ(parsePinLabel(String(typed.c_str()), 7), -1);
        Result<int64_t> gpio = pinToGPIO(typed, kBoard);
        EXPECT_FALSE(gpio.err);
        EXPECT_EQ(gpio.value, -1);
    }
}

// The endpoint answers with the per-pin rule: for each kind of problem this
// build has, the first pin the flasher refuses for it is refused with the
// sketch's reason, and nothing changes.
class BoardTableEndpoint : public OnlineUnitTest {};

TEST_F(BoardTableEndpoint, RefusesEachKindOfPinWithItsReason) {
    const Pins compiled = compiledPins();
    const std::vector<refused::Pin> pins = refused::firstRefusedOfEachKind();
    for (const refused::Pin& pin : pins) {
        SCOPED_TRACE(refused::where(pin));
        auto flashBefore = fake::flash();
        auto r = apply("\"" + std::string(kKeys[pin.field]) + "\":\"GPIO" + std::to_string(pin.gpio) + "\"");
        EXPECT_EQ(r.code, 400);
        EXPECT_EQ(r.body, errorBody(refused::sketchMessage(pin)));
        EXPECT_EQ(currentPins(), compiled);
        EXPECT_EQ(fake::flash(), flashBefore);
    }
    // Every build has unusable GPIOs, flash pins and a setup pin without
    // pull-up; the ESP32 its input-only pins, the ESP8266 its GPIO16 without
    // interrupt, the LAN builds their bus.
    EXPECT_EQ(pins.size(), 4u + (kLanBuild ? 1 : 0));
}

// A stored block (an older firmware's, or one written before the W5500 was
// fitted) that uses a pin the table refuses is ignored at boot, with a line.
TEST_F(BoardTableEndpoint, BootIgnoresAStoredBlockTheBoardTableRefuses) {
    const int noPullUp = kEsp32 ? 34 : 16;
    const size_t kSetupField = static_cast<size_t>(PinField::Setup);
    const size_t kCoinField = static_cast<size_t>(PinField::Coin);
    std::vector<std::pair<size_t, int>> blocks = {{kSetupField, noPullUp}};
    if (kLanBuild) blocks.push_back({kCoinField, kEsp32 ? KORVA_LAN_SPI_MISO : 12});
    for (auto [field, gpio] : blocks) {
        SCOPED_TRACE(std::string(kKeys[field]) + " on GPIO" + std::to_string(gpio));
        Pins stored = compiledPins();
        int* slot[] = {&stored.relay, &stored.coin, &stored.setup, &stored.insertLed, &stored.powerLed, &stored.bill};
        *slot[field] = gpio;
        auto& f = fake::flash();
        f[layout::kGpioMagic] = layout::kGpioMagicByte;
        for (size_t i = 0; i < kUnitPinCount; ++i) f[layout::kGpioRelay + i] = static_cast<uint8_t>(*slot[i]);
        restart();
        EXPECT_EQ(currentPins(), compiledPins());
        std::string why = field == kSetupField ? "no pull-up for the setup button"
                                               : std::string("the W5500 bus's MISO");
        EXPECT_TRUE(serialHasLine("Stored GPIO config ignored (" + std::string(kKeys[field]) + " pin cannot use GPIO" +
                                  std::to_string(gpio) + ": " + why + "); keeping the compiled-in pins."));
    }
}
