// The compiled-in pins checked at boot. A unit whose header names pins it
// cannot run on (and that holds no stored pin block it can) prints one line
// naming the pin and the reason and holds still: the relay off where its pin
// can drive it, no other pin touched, no pulse handler, no network. The unit
// here is one in service (paired, its network in range), so that what it
// leaves alone it could otherwise have reached.
//
// The header's pins are the pin variables' values before setup() runs; a
// boot here sets them as a header with those KORVA_ pins would.
#include "refused_pins.h"

namespace {

const std::string kRefused = "Compiled-in GPIO config refused: ";
const std::string kHeld = "; relay off, pulse inputs and network stopped. Flash again with pins this board can use.";

class BootPins : public OnlineUnitTest {
protected:
    // Boots as a unit flashed with a header holding these pins, the flash
    // image (keys, network, stored block) as it is.
    void bootCompiledWith(const Pins& pins) {
        fake::clearSerial();
        mainUnit.clearRequests();
        unit::powerOnReset();
        gpioRelayPin = pins.relay;
        gpioCoinPin = pins.coin;
        gpioSetupPin = pins.setup;
        gpioInsertLedPin = pins.insertLed;
        gpioPowerLedPin = pins.powerLed;
        gpioBillPin = pins.bill;
        setup();
    }

    static std::vector<std::string> refusalLines() {
        std::vector<std::string> found;
        for (const auto& line : fake::serialLines())
            if (line.rfind(kRefused, 0) == 0) found.push_back(line);
        return found;
    }

    // The safe state, after a while in loop(): pulses on the inputs included.
    void expectHeldStill(const Pins& pins, bool relayDriven) {
        EXPECT_TRUE(pinsRefused);
        for (int gpio = 0; gpio <= 39; ++gpio) {
            SCOPED_TRACE("GPIO" + std::to_string(gpio));
            EXPECT_FALSE(fake::interruptAttached(gpio));
            if (relayDriven && gpio == pins.relay) continue;
            EXPECT_EQ(fake::pinModeOf(gpio), -1) << "a pin was set up";
        }
        if (relayDriven) {
            EXPECT_EQ(fake::pinModeOf(pins.relay), OUTPUT);
            EXPECT_EQ(fake::pinLevel(pins.relay), levelFor(false, kRelayActiveLow)) << "relay not off";
        }
        const auto flashBefore = fake::flash();
        fake::setMillis(5000);
        for (int input : {pins.coin, pins.bill})
            if (fake::boardHasGpio(input)) pulse(input);
        EXPECT_EQ(unit::runFor(60000), unit::Run::Elapsed);
        EXPECT_EQ(pulseQueue, 0);
        EXPECT_EQ(takePulses(), 0);
        EXPECT_TRUE(mainUnit.requests().empty()) << "the unit reached the main unit";
        EXPECT_TRUE(fake::radioState().joins.empty());
        EXPECT_TRUE(fake::radioState().softAPs.empty());
        EXPECT_FALSE(setupPortalRunning);
        EXPECT_FALSE(runtimeAPIStarted);
        EXPECT_FALSE(lanConnected);
        EXPECT_EQ(fake::flash(), flashBefore);
    }
};

// The relay's own pin decides whether the relay can be driven off.
bool relayUsable(int relay) {
    return relay != -1 && validPinForOutput(relay) && !boardRefusesPin(0, relay);
}

}  // namespace

TEST_F(BootPins, TheFaultsTheFlasherOnceLetThroughHoldTheUnitStill) {
    const Pins c = compiledPins();
    struct Case {
        const char* what;
        Pins pins;
        std::string line;  // after kRefused, before kHeld
    } cases[] = {
        {"relay on GPIO6", {6, c.coin, c.setup, c.insertLed, c.powerLed, c.bill},
         "relay=GPIO6 (relay pin cannot use GPIO6: wired to the flash chip)"},
        {"relay and coin on one pin", {c.coin, c.coin, c.setup, c.insertLed, c.powerLed, c.bill},
         "relay=GPIO" + std::to_string(c.coin) + " (GPIO conflict: relay and coin)"},
        {"relay Disabled", {-1, c.coin, c.setup, c.insertLed, c.powerLed, c.bill},
         "relay=Disabled (relay and coin pins cannot be Disabled)"},
        {"coin Disabled", {c.relay, -1, c.setup, c.insertLed, c.powerLed, c.bill},
         "coin=Disabled (relay and coin pins cannot be Disabled)"},
        {"coin on GPIO99", {c.relay, 99, c.setup, c.insertLed, c.powerLed, c.bill},
         "coin=GPIO99 (coin pin cannot use GPIO99: no such GPIO on this chip)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        bootCompiledWith(k.pins);
        EXPECT_EQ(refusalLines(), std::vector<std::string>{kRefused + k.line + kHeld});
        expectHeldStill(k.pins, relayUsable(k.pins.relay));
    }
}

// For each kind of pin the flasher refuses in this build, the first such
// pin in the compiled-in set.
TEST_F(BootPins, EachKindOfRefusedPinHoldsTheUnitStill) {
    const std::vector<refused::Pin> refusedPins = refused::firstRefusedOfEachKind();
    for (const refused::Pin& pin : refusedPins) {
        SCOPED_TRACE(refused::where(pin));
        Pins pins = compiledPins();
        int* slot[] = {&pins.relay, &pins.coin, &pins.setup, &pins.insertLed, &pins.powerLed, &pins.bill};
        *slot[pin.field] = pin.gpio;
        bootCompiledWith(pins);
        EXPECT_EQ(refusalLines(), std::vector<std::string>{kRefused + refused::kKeys[pin.field] + "=GPIO" +
                                                           std::to_string(pin.gpio) + " (" +
                                                           refused::sketchMessage(pin) + ")" + kHeld});
        expectHeldStill(pins, relayUsable(pins.relay));
        EXPECT_EQ(relayUsable(pins.relay), pin.field != 0) << "the relay is driven off unless its own pin is refused";
    }
    EXPECT_EQ(refusedPins.size(), 4u + (kLanBuild ? 1 : 0));
}

TEST_F(BootPins, ARefusedUnitStaysRefusedOnEveryBoot) {
    Pins pins = compiledPins();
    pins.relay = 6;
    bootCompiledWith(pins);
    ASSERT_TRUE(pinsRefused);
    bootCompiledWith(pins);
    EXPECT_EQ(refusalLines().size(), 1u);
    expectHeldStill(pins, false);
}

// The main unit's last assignment, when the unit can run on it, is in force
// whatever the header says; the line still tells of the header.
TEST_F(BootPins, AStoredBlockTheUnitCanRunOnIsInForce) {
    const Pins stored = compiledPins();
    ASSERT_EQ(apply("").code, 200);  // stores the compiled-in pins as the block
    Pins header = stored;
    header.relay = 6;
    bootCompiledWith(header);
    EXPECT_FALSE(pinsRefused);
    EXPECT_EQ(currentPins(), stored);
    EXPECT_EQ(refusalLines(),
              std::vector<std::string>{kRefused +
                                       "relay=GPIO6 (relay pin cannot use GPIO6: wired to the flash chip); the "
                                       "stored GPIO config is in force."});
    EXPECT_TRUE(fake::interruptAttached(stored.coin));
    EXPECT_EQ(fake::pinModeOf(6), -1);
    ASSERT_TRUE(runtimeAPIStarted) << "the unit came up on its network";
    fake::setMillis(fake::now() + 1000);
    pulse(stored.coin);
    EXPECT_EQ(pulseQueue, 1);
}

TEST_F(BootPins, AStoredBlockItCannotRunOnLeavesTheUnitRefused) {
    auto& f = fake::flash();
    f[layout::kGpioMagic] = layout::kGpioMagicByte;
    const Pins c = compiledPins();
    const uint8_t block[6] = {6, static_cast<uint8_t>(c.coin), 255, 255, 255, 255};
    for (int i = 0; i < 6; i++) f[layout::kGpioRelay + i] = block[i];
    Pins header = c;
    header.coin = -1;
    bootCompiledWith(header);
    EXPECT_TRUE(serialHasLine("Stored GPIO config ignored (relay pin cannot use GPIO6: wired to the flash chip)."));
    EXPECT_EQ(refusalLines(),
              std::vector<std::string>{kRefused + "coin=Disabled (relay and coin pins cannot be Disabled)" + kHeld});
    EXPECT_EQ(currentPins(), header);
    expectHeldStill(header, true);
}
