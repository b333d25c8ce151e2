// Settings store: slots, fresh-setup check on boot, GPIO override block,
// chip-id text and the save operations, on both boards.
#include "tally_version.h"
#include "bench.h"

namespace {

// The tests use this exact line as evidence that a boot cleared the setup slots. They look for it
// after every kind of restart where clearing is expected or forbidden, so the text must match the
// firmware's console output to the letter.
const std::string kTokenLine =
    "New flash token detected; clearing WiFi/API setup and returning to initial setup portal.";

#if defined(ESP32)
const std::string kChipHex = "a4cf12345678";  // efuse MAC 0x0000A4CF12345678
#else
const std::string kChipHex = "c0ffee";  // chip id 0x00C0FFEE
#endif

struct Range {
    int from, to;  // [from, to)
};
// Gaps around the stored data. What they leave free is eight stretches of 96 bytes (0 to 95, 100
// to 195 and so on), each one length byte plus 95 text bytes, and the seven GPIO bytes 900 to 906.
// A change to the layout has to be carried over here.
const Range kReserved[] = {{96, 100},  {196, 200}, {296, 300}, {396, 420}, {516, 560},
                           {656, 700}, {796, 800}, {896, 900}, {907, 1024}};

// Cycles through a to z, so 28 gives the alphabet followed by "ab". Neighbouring bytes always
// differ, which makes a copy shifted by one position show up, and no zero byte ends the text
// early.
std::string textOfLength(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

class SettingsStore : public UnitTest {};

// Checks the same first boot from three sides: the console lines, the raw bytes in flash and the
// settings loaded into memory.
TEST_F(SettingsStore, BlankImageFirstBootPreparesTheImage) {
    // SetUp booted a blank (all 0xFF) image.
    const std::vector<std::string> expected = {
        "",
        "Korva Tally Box Firmware v" TALLY_VERSION " ESP32/ESP8266 Remote GPIO + Optional LAN",
        kTokenLine,
        "Device Key: tally-box-" + kChipHex,
    };
    const auto& lines = fake::serialLines();
    // Must stop the test when it fails: the next line builds a range from begin() +
    // expected.size(), which would run past the end of a shorter log.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    EXPECT_EQ(fake::serialBaud(), 115200u);

    const auto& f = fake::flash();
    // A cleared slot is zero throughout, not just zero in its length byte. On this image unwritten
    // bytes would still read 0xFF, so the loop proves that the clearing really wrote them.
    for (int slot : {layout::kApiKey, layout::kSsid, layout::kPass, layout::kPairing}) {
        EXPECT_EQ(f[slot], 0) << "slot " << slot;
        for (int i = 1; i < layout::kSlotLen; i++) ASSERT_EQ(f[slot + i], 0) << "slot " << slot << " byte " << i;
    }
    EXPECT_EQ(flashSlot(layout::kServer), layout::kDefaultServer);
    EXPECT_EQ(flashSlot(layout::kMagic), layout::kSetupMagic);
    EXPECT_EQ(flashSlot(layout::kToken), unit::flashToken());
    EXPECT_EQ(flashSlot(layout::kDeviceKey), "tally-box-" + kChipHex);

    EXPECT_EQ(deviceKey, ("tally-box-" + kChipHex).c_str());
    EXPECT_EQ(apiKey, "");
    EXPECT_EQ(wifiSSID, "");
    EXPECT_EQ(wifiPass, "");
    EXPECT_EQ(korvaServer, layout::kDefaultServer.c_str());
    EXPECT_EQ(adminPairingKey, "");

    EXPECT_EQ(currentPins(), compiledPins());
    // With 0xFF in place of the magic byte the block does not count as stored, so the compiled-in
    // pins keep applying until an assignment is saved.
    for (int a = 900; a <= 906; a++) EXPECT_EQ(f[a], 0xFF) << "GPIO block byte " << a << " written at first boot";
}

// Covers the boot where both the setup magic and the flash token match. Values must come back as
// they were saved: the password keeps its outer spaces, while the server address already lost its
// trailing slash when it was saved.
TEST_F(SettingsStore, ReflashWithTheSameTokenKeepsEverything) {
    saveWiFiConfig("Vendo WiFi", " pass word ", "http://10.0.0.5:9000/", "pair-key");
    saveCredentials("key-from-main-unit", kApiKey);
    gpioCoinPin = kSparePin;
    // -1 means disabled. It is stored as byte 255 and has to come back as -1, not as pin 255.
    gpioBillPin = -1;
    saveGPIOConfig();
    // Taken before the restart, because booting loads the pin variables again.
    Pins saved = currentPins();

    restart();

    EXPECT_FALSE(serialHasLine(kTokenLine));
    EXPECT_TRUE(serialHasLine("Device Key: key-from-main-unit"));
    EXPECT_EQ(deviceKey, "key-from-main-unit");
    EXPECT_EQ(apiKey, kApiKey);
    EXPECT_EQ(wifiSSID, "Vendo WiFi");
    EXPECT_EQ(wifiPass, " pass word ");
    EXPECT_EQ(korvaServer, "http://10.0.0.5:9000");
    EXPECT_EQ(adminPairingKey, "pair-key");
    EXPECT_EQ(currentPins(), saved);
}

// Either marker differing is enough to clear the WiFi, server, pairing and API key slots. The
// device key and the pin assignment lie outside that set and survive.
TEST_F(SettingsStore, ImageFromAnotherBuildIsClearedOnceButKeepsKeyAndPins) {
    // The last row appends one byte to the right token, so a comparison that only looked at the
    // expected length would wrongly accept it.
    struct Case {
        const char* what;
        int slot;
        std::string value;
    } cases[] = {
        {"another flash token", layout::kToken, "v" TALLY_VERSION "-some-other-build"},
        {"another setup magic", layout::kMagic, "KORVA-TBFW-v3.5"},
        {"a token one byte longer", layout::kToken, std::string(unit::flashToken()) + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Called by hand so that each case begins from a blank first boot and not from the image
        // the case before it left behind.
        SetUp();
        saveWiFiConfig("Vendo", "secret", "http://10.0.0.9", "pair");
        saveCredentials("paired-key", kApiKey);
        gpioRelayPin = kSparePin;
        saveGPIOConfig();
        Pins overridden = currentPins();

        // Changed after the saves and just before the boot, so this one marker is the only thing
        // that tells the image from a matching one.
        presetSlot(c.slot, c.value);
        restart();

        EXPECT_EQ(serialCount(kTokenLine), 1);
        EXPECT_EQ(apiKey, "");
        EXPECT_EQ(wifiSSID, "");
        EXPECT_EQ(wifiPass, "");
        EXPECT_EQ(adminPairingKey, "");
        EXPECT_EQ(korvaServer, layout::kDefaultServer.c_str());
        EXPECT_EQ(deviceKey, "paired-key");
        EXPECT_EQ(currentPins(), overridden);
        // The boot that clears must also store the current magic and token. Without that, the next
        // boot would find the mismatch again and wipe whatever the user had entered in between.
        EXPECT_EQ(flashSlot(layout::kMagic), layout::kSetupMagic);
        EXPECT_EQ(flashSlot(layout::kToken), unit::flashToken());

        restart();
        EXPECT_EQ(serialCount(kTokenLine), 0) << "cleared again on the next boot";
    }
}

// The lengths sit on both sides of the limit: 95 is kept whole, while 96 and 120 are cut to 95 and
// the length byte says 95, not the length asked for.
TEST_F(SettingsStore, SlotHoldsAtMost95Bytes) {
    for (size_t n : {0u, 1u, 94u, 95u, 96u, 120u}) {
        SCOPED_TRACE(n);
        saveString(layout::kPass, String(textOfLength(120).c_str()));  // longer text first: the fill must clear it
        std::string text = textOfLength(n);
        saveString(layout::kPass, String(text.c_str()));
        size_t kept = std::min<size_t>(n, 95);

        const auto& f = fake::flash();
        EXPECT_EQ(f[layout::kPass], kept);
        // Checks the text and the zero fill behind it. For n = 1 the first byte is 'a' and the
        // other 94 must be zero, although 95 letters were there a moment before.
        for (size_t i = 0; i < 95; i++)
            ASSERT_EQ(f[layout::kPass + 1 + i], i < kept ? static_cast<uint8_t>(text[i]) : 0) << "byte " << i;
        EXPECT_EQ(loadString(layout::kPass), text.substr(0, kept).c_str());
    }
}

// Writes slots by hand to give the reader lengths and contents that saveString would not produce.
// A length above 95 yields an empty text and is not cut down to 95, which is also how an erased
// slot (255) reads as empty.
TEST_F(SettingsStore, SlotReadStopsAtLengthOrZeroByte) {
    // The bytes are a std::string because one row holds a zero byte. Its explicit size of 5 keeps
    // the "cd" behind the zero, which the reader must not return.
    struct Case {
        const char* what;
        uint8_t length;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"length 0", 0, "abc", ""},
        {"length above 95", 96, "abc", ""},
        {"erased", 255, "abc", ""},
        {"zero byte inside", 5, std::string("ab\0cd", 5), "ab"},
        {"length shorter than text", 2, "abcdef", "ab"},
        {"high bytes kept", 3, "\xc3\xa9!", "\xc3\xa9!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EEPROM.write(layout::kSsid, c.length);
        // Pads with 'z' instead of zero, so a reader that ran past the stored length would return
        // extra letters. With length 2 over "abcdef", only "ab" may come back.
        for (int i = 0; i < 95; i++)
            EEPROM.write(layout::kSsid + 1 + i, i < static_cast<int>(c.bytes.size()) ? c.bytes[i] : 'z');
        EXPECT_EQ(loadString(layout::kSsid).bytes(), c.expected);
    }
}

TEST_F(SettingsStore, CleanServerTrimsAndDropsTrailingSlashes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  http://10.0.0.2:8080//  ", "http://10.0.0.2:8080"},
        {"http://host/path/", "http://host/path"},
        {"http://host", "http://host"},
        {"", "http://10.0.0.1:8080"},
        {" \t\r\n", "http://10.0.0.1:8080"},
        {"///", ""},  // emptiness is tested before the slashes go
    };
    for (const auto& c : cases) EXPECT_EQ(cleanServer(c.in), c.out) << '"' << c.in << '"';
}

// The block is used only with its magic byte, and only when it passes the
// checks of a pin assignment: a block an older firmware stored may name a
// pin this board cannot use (a flash pin, one the chip lacks, a coin input
// without interrupt). Such a block is ignored with a console line and the
// compiled-in pins stay.
TEST_F(SettingsStore, GpioBlockIsUsedOnlyWithItsMagicByteAndWhenTheBoardCanUseIt) {
    struct Case {
        const char* what;
        uint8_t magic;
        uint8_t bytes[6];  // relay, coin, setup, insert LED, power LED, bill
        const char* esp8266;  // nullptr: used; "": ignored silently; else the reason printed
        const char* esp32;
    } cases[] = {
        {"usable block", 0x36, {1, 3, 255, 16, 0, 4}, nullptr, nullptr},
        {"other magic", 0x35, {1, 3, 255, 16, 0, 4}, "", ""},
        {"erased magic", 0xFF, {1, 3, 255, 16, 0, 4}, "", ""},
        {"zero magic", 0x00, {0, 0, 0, 0, 0, 0}, "", ""},
        {"coin byte 40", 0x36, {255, 40, 3, 255, 5, 255},
         "coin pin cannot use GPIO40: no such GPIO on this chip", "coin pin cannot use GPIO40: no such GPIO on this chip"},
        {"relay on a flash pin", 0x36, {6, 3, 255, 16, 0, 4}, "relay pin cannot use GPIO6: wired to the flash chip",
         "relay pin cannot use GPIO6: wired to the flash chip"},
        {"setup on a flash pin", 0x36, {1, 3, 11, 16, 0, 4}, "setup pin cannot use GPIO11: wired to the flash chip",
         "setup pin cannot use GPIO11: wired to the flash chip"},
        {"coin on GPIO16", 0x36, {1, 16, 255, 5, 0, 4}, "coin pin cannot use GPIO16: no interrupt on this pin", nullptr},
        {"bill on GPIO16", 0x36, {1, 3, 255, 5, 0, 16}, "bill pin cannot use GPIO16: no interrupt on this pin", nullptr},
        {"bill on GPIO20", 0x36, {1, 3, 255, 5, 0, 20}, "bill pin cannot use GPIO20: no such GPIO on this chip",
         "bill pin cannot use GPIO20: no such GPIO on this chip"},
        {"power LED on GPIO30", 0x36, {1, 3, 255, 5, 30, 4}, "power_led pin cannot use GPIO30: no such GPIO on this chip",
         "power_led pin cannot use GPIO30: no such GPIO on this chip"},
        {"bill on GPIO34", 0x36, {1, 3, 255, 5, 0, 34}, "bill pin cannot use GPIO34: no such GPIO on this chip", nullptr},
        {"relay disabled", 0x36, {255, 3, 255, 5, 0, 4}, "relay and coin pins cannot be Disabled",
         "relay and coin pins cannot be Disabled"},
        {"conflict", 0x36, {1, 3, 255, 3, 0, 4}, "GPIO conflict: coin and insert_led", "GPIO conflict: coin and insert_led"},
    };
    // The image is not reset between rows. That works because each row overwrites all seven bytes
    // of the block before it boots.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& f = fake::flash();
        f[layout::kGpioMagic] = c.magic;
        // The ESP32 LAN bench has the W5500's select on GPIO5: its blocks
        // keep off it on GPIO25.
        uint8_t bytes[6];
        // Swaps 5 for 25 only on that bench. Without the swap, rows meant to be accepted there,
        // such as the coin on GPIO16, would name a pin that is already taken.
        for (int i = 0; i < 6; i++) bytes[i] = kEsp32 && kLanBuild && c.bytes[i] == 5 ? 25 : c.bytes[i];
        for (int i = 0; i < 6; i++) f[layout::kGpioRelay + i] = bytes[i];
        restart();
        const char* refusal = kEsp32 ? c.esp32 : c.esp8266;
        if (!refusal) {
            // Built in the order of the block: relay, coin, setup, insert LED, power LED, bill.
            // The row {1, 3, 255, 16, 0, 4} gives pins 1, 3, -1, 16, 0 and 4.
            Pins stored = {byteToPin(bytes[0]), byteToPin(bytes[1]), byteToPin(bytes[2]),
                           byteToPin(bytes[3]), byteToPin(bytes[4]), byteToPin(bytes[5])};
            EXPECT_EQ(currentPins(), stored);
            continue;
        }
        // A refused block is dropped as a whole. The usable pins in it are not taken over, so a
        // single bad byte brings back the complete compiled-in set.
        EXPECT_EQ(currentPins(), compiledPins());
        bool said = false;
        // Matches the start of the line only, so the silent rows fail on a refusal with any
        // reason, not just on one the table lists.
        for (const auto& line : fake::serialLines()) said |= line.rfind("Stored GPIO config ignored", 0) == 0;
        if (*refusal) {
            EXPECT_TRUE(serialHasLine(std::string("Stored GPIO config ignored (") + refusal +
                                      "); keeping the compiled-in pins."));
        } else {
            EXPECT_FALSE(said);
        }
        // The block stays as it was: only a new assignment replaces it.
        EXPECT_EQ(f[layout::kGpioMagic], c.magic);
        // Compared with the table value before the swap to 25. This holds because no row has 5 as
        // its coin byte.
        EXPECT_EQ(f[layout::kGpioRelay + 1], c.bytes[1]);
    }
}

// The same bytes are expected on both boards, including bill pin 39, which the ESP8266 does not
// have. Saving therefore encodes the pins as they are; the check against the board is made when
// the block is loaded.
TEST_F(SettingsStore, SaveGpioConfigWritesTheBlockInOneCommit) {
    gpioRelayPin = 1;
    gpioCoinPin = 3;
    gpioSetupPin = -1;
    gpioInsertLedPin = 16;
    gpioPowerLedPin = 0;
    gpioBillPin = 39;
    // Only the difference counts, since the boot in SetUp may have made commits of its own.
    int commits = fake::eepromCommits();
    saveGPIOConfig();
    EXPECT_EQ(fake::eepromCommits(), commits + 1);
    const auto& f = fake::flash();
    // Bytes 900 to 906: the magic 0x36 followed by the six pins, with the disabled setup pin as
    // 255.
    std::vector<int> block(f.begin() + 900, f.begin() + 907);
    EXPECT_EQ(block, (std::vector<int>{0x36, 1, 3, 255, 16, 0, 39}));
    EXPECT_EQ(pinToByte(-1), 255);
    EXPECT_EQ(byteToPin(255), -1);
    // Zero is a real pin, GPIO0, and must not be taken for an unset one.
    EXPECT_EQ(byteToPin(0), 0);
}

TEST_F(SettingsStore, ChipIdText) {
#if defined(ESP32)
    // The text is the low 48 bits as twelve lower-case digits, padded with zeros on the left, so
    // 0x1200000001 becomes "001200000001". The device key is built from it, so changing the
    // padding would change a box's generated key.
    struct Case {
        uint64_t efuse;
        const char* text;
    } cases[] = {
        {0x0000A4CF12345678ULL, "a4cf12345678"},
        {0x0000001200000001ULL, "001200000001"},
        {0x00000000000000ABULL, "0000000000ab"},
        {0xFFFF000000000001ULL, "000000000001"},  // bits above 47 are not part of it
    };
    for (const auto& c : cases) {
        fake::setEfuseMac(c.efuse);
        EXPECT_EQ(boardChipHex(), c.text);
        EXPECT_EQ(generatedDeviceKey(), String("tally-box-") + c.text);
    }
#else
    // Unlike on the ESP32 there is no padding: 0xABC gives "abc", and zero gives a single "0".
    struct Case {
        uint32_t id;
        const char* text;
    } cases[] = {{0xABC, "abc"}, {0, "0"}, {0xFFFFFFFF, "ffffffff"}, {0x0012AB00, "12ab00"}};
    for (const auto& c : cases) {
        fake::setChipId(c.id);
        EXPECT_EQ(boardChipHex(), c.text);
        EXPECT_EQ(generatedDeviceKey(), String("tally-box-") + c.text);
    }
#endif
}

// Each save must update the variable in memory and its slot together, so the running firmware and
// the next boot agree. Only the server address is cleaned; outer spaces in the network name and
// password are kept.
TEST_F(SettingsStore, SaveOperationsKeepMemoryAndSlotsEqual) {
    saveWiFiConfig(" Vendo ", " pw ", "  http://10.0.0.7:81/ ", "pk");
    EXPECT_EQ(wifiSSID, " Vendo ");
    EXPECT_EQ(wifiPass, " pw ");
    EXPECT_EQ(korvaServer, "http://10.0.0.7:81");
    EXPECT_EQ(adminPairingKey, "pk");
    EXPECT_EQ(flashSlot(layout::kSsid), " Vendo ");
    EXPECT_EQ(flashSlot(layout::kPass), " pw ");
    EXPECT_EQ(flashSlot(layout::kServer), "http://10.0.0.7:81");
    EXPECT_EQ(flashSlot(layout::kPairing), "pk");

    saveCredentials("dk-1", kApiKey);
    EXPECT_EQ(flashSlot(layout::kDeviceKey), "dk-1");
    EXPECT_EQ(flashSlot(layout::kApiKey), kApiKey);

    clearAPIKeyOnly();
    EXPECT_EQ(apiKey, "");
    // Looks at the length byte itself, because flashSlot would not tell apart the different ways a
    // slot can read as empty.
    EXPECT_EQ(fake::flash()[layout::kApiKey], 0);
    EXPECT_EQ(flashSlot(layout::kDeviceKey), "dk-1");

    // Clearing the provisioning slots leaves memory alone (it runs before loading).
    clearProvisioningConfig();
    EXPECT_EQ(flashSlot(layout::kSsid), "");
    EXPECT_EQ(flashSlot(layout::kServer), layout::kDefaultServer);
    // The old name is still in memory while its slot is already empty. Code that clears the slots
    // while running has to restart or load again before the variables follow.
    EXPECT_EQ(wifiSSID, " Vendo ");
    EXPECT_EQ(flashSlot(layout::kDeviceKey), "dk-1");
}

// Every save is one flash write, so a power cut leaves the old set or the new
// one; saving what is stored already writes nothing (every write wears the
// flash: a sector erase on the ESP8266).
TEST_F(SettingsStore, ASaveIsOneFlashWriteOrNone) {
    // The order of the rows matters, since each must change what the rows before it left. The key
    // clear needs the API key stored by the pairing row, and the settings reset needs the network
    // stored by the portal save.
    struct Case {
        const char* what;
        void (*save)();
    } cases[] = {
        {"portal save", [] { savePortalSetup("Net-2", "pw-2", "http://10.0.0.9", "pk-2"); }},
        {"pairing", [] { saveCredentials("dk-2", "api-key-second-0002"); }},
        {"key clear", [] { clearAPIKeyOnly(); }},
        {"pin assignment", [] {
             gpioSetupPin = -1;
             saveGPIOConfig();
         }},
        {"settings reset", [] { clearProvisioningConfig(); }},
        {"network settings", [] { saveWiFiConfig("Net-3", "pw-3", "", ""); }},
    };
    saveCredentials("dk-1", kApiKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::array<uint8_t, fake::kFlashSize>> images;
        // Copies the whole image on every flash write, so the size of the list is the number of
        // writes and its first entry is the state that write left.
        fake::onFlashWrite([&] { images.push_back(fake::flash()); });
        auto before = fake::flash();
        int erases = fake::flashErases();
        c.save();
        // Stops the test if nothing was written, because the next line reads images[0].
        ASSERT_EQ(images.size(), 1u);
        EXPECT_NE(images[0], before);
        // Sector erases are counted on the ESP8266 only, where a commit rewrites the settings
        // sector.
        if (!kEsp32) {
            EXPECT_EQ(fake::flashErases(), erases + 1) << "one erase of the settings sector";
        }
        c.save();
        EXPECT_EQ(images.size(), 1u) << "the same save again writes nothing";
    }
    // The portal save took the API key with the network settings.
    restart();
    EXPECT_EQ(apiKey, "");
}

// Drives boot, clearing and the save operations over a marked image, then looks for damage in the
// gaps.
TEST_F(SettingsStore, ReservedBytesAreNeverWritten) {
    fake::eraseFlash();
    // 0xA5 is neither the erased value 0xFF nor the zero used as fill, so a stray erase or a fill
    // that runs too far both show.
    for (const auto& r : kReserved)
        for (int a = r.from; a < r.to; a++) fake::flash()[a] = 0xA5;
    restart();
    // All four texts are longer than 95 bytes. Written uncut, 96 bytes of text behind the length
    // byte would already spill into the gap after the slot.
    saveWiFiConfig(textOfLength(200).c_str(), textOfLength(120).c_str(), textOfLength(300).c_str(),
                   textOfLength(96).c_str());
    saveCredentials(textOfLength(150).c_str(), textOfLength(99).c_str());
    clearAPIKeyOnly();
    saveGPIOConfig();
    restart();
    for (const auto& r : kReserved)
        for (int a = r.from; a < r.to; a++) ASSERT_EQ(fake::flash()[a], 0xA5) << "reserved byte " << a;
}

} // namespace
