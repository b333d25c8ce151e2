// The sketch's pin checks held to the flasher's board table
// (engine/board_facts.h): every unit function on every GPIO through the pin
// endpoint, over the network this build's unit is on. Where the table refuses
// the pin (a W5500 bus line in LAN builds, a setup button without pull-up),
// the endpoint answers 400 with its reason and keeps the pins; where the table
// has nothing against it, any refusal has another reason.
#include "bench.h"

#include "engine/firmware/pin_rules.h"

namespace {

class BoardTable : public OnlineUnitTest {};

#ifndef KORVA_LAN_SPI_CS
#define KORVA_LAN_SPI_CS -1
#define KORVA_LAN_SPI_SCK -1
#define KORVA_LAN_SPI_MISO -1
#define KORVA_LAN_SPI_MOSI -1
#define KORVA_LAN_SPI_RST -1
#endif

const char* const kKeys[kUnitPinCount] = {"relay", "coin", "setup", "insert_led", "power_led", "bill"};

std::string body(size_t field, int gpio) {
    return "{\"device_key\":\"" + deviceKey.bytes() + "\",\"api_key\":\"" + apiKey.bytes() + "\",\"" + kKeys[field] +
           "\":\"GPIO" + std::to_string(gpio) + "\"}";
}

web::HttpResponse post(const std::string& text) {
    if (kLanBuild && lanConnected) return lanRequest("POST", "/api/gpio/apply", text);
    return fake::request(HTTP_POST, "/api/gpio/apply", text);
}

}  // namespace

TEST_F(BoardTable, TheEndpointRefusesWhatTheBoardTableRefuses) {
    const Board board = kEsp32 ? Board::Esp32 : Board::Esp8266;
    const Network mode = kLanBuild ? Network::W5500 : Network::WiFi;
    PinGpios lan{};
    lan.fill(-1);
    const int lanPins[] = {KORVA_LAN_SPI_CS, KORVA_LAN_SPI_SCK, KORVA_LAN_SPI_MISO, KORVA_LAN_SPI_MOSI,
                           KORVA_LAN_SPI_RST};
    for (size_t i = 0; i < 5; ++i) lan[kUnitPinCount + i] = lanPins[i];
    const Pins compiled = compiledPins();
    const std::string restoreAll = "\"relay\":" + std::to_string(compiled.relay) + ",\"coin\":" +
                                   std::to_string(compiled.coin) + ",\"setup\":" + std::to_string(compiled.setup) +
                                   ",\"insert_led\":" + std::to_string(compiled.insertLed) + ",\"power_led\":" +
                                   std::to_string(compiled.powerLed) + ",\"bill\":" + std::to_string(compiled.bill);
    int refusedByTable = 0;
    for (size_t field = 0; field < kUnitPinCount; ++field) {
        for (int gpio = 0; gpio <= 39; ++gpio) {
            SCOPED_TRACE(std::string(kKeys[field]) + " on GPIO" + std::to_string(gpio));
            PinVerdict verdict = pinVerdict(board, mode, pinFieldAt(field), gpio, lan);
            auto flashBefore = fake::flash();
            auto r = post(body(field, gpio));
            if (verdict.problem == PinProblem::None) {
                EXPECT_EQ(r.body.find("W5500"), std::string::npos) << r.body;
                EXPECT_EQ(r.body.find("pull-up"), std::string::npos) << r.body;
                if (r.code == 200) {
                    std::string back = "{\"device_key\":\"" + deviceKey.bytes() + "\",\"api_key\":\"" +
                                       apiKey.bytes() + "\"," + restoreAll + "}";
                    ASSERT_EQ(post(back).code, 200);
                }
                continue;
            }
            refusedByTable++;
            if (verdict.problem != PinProblem::BusLine && verdict.problem != PinProblem::NoPullUp) {
                EXPECT_EQ(r.code, 400) << r.body;
                EXPECT_EQ(currentPins(), compiled);
                continue;
            }
            std::string why = verdict.problem == PinProblem::BusLine ? std::string("the W5500 bus's ") + verdict.busLine
                                                              : "no pull-up for the setup button";
            EXPECT_EQ(r.code, 400);
            EXPECT_EQ(r.body, errorBody(std::string(kKeys[field]) + " pin cannot use GPIO" + std::to_string(gpio) +
                                        ": " + why));
            EXPECT_EQ(currentPins(), compiled);
            EXPECT_EQ(fake::flash(), flashBefore);
        }
    }
    // Every build has setup pins the table refuses; LAN builds their bus too.
    EXPECT_GE(refusedByTable, kLanBuild ? 6 * 4 + 1 : 2);
}

// A stored block (an older firmware's, or one written before the W5500 was
// fitted) that uses a pin the table refuses is ignored at boot, with a line.
TEST_F(BoardTable, BootIgnoresAStoredBlockTheBoardTableRefuses) {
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
