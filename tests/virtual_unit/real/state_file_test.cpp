/*
 * Checks the JSON file in which the virtual unit keeps its MAC address and flash contents between
 * runs. openUnitState reads the file, or creates it for a new unit, and saveUnitState writes it.
 * The tests make real files in a temporary folder and look at both the state that comes back and
 * the bytes and permissions on disk. Damaged files have to be refused with a message that names
 * the file and the fault.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "state_file.h"
#include "support/temp_dir.h"

namespace {

// Reads the bytes unchanged; a file that cannot be opened reads as empty.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the old content. The stream is a temporary that closes at the end of the statement, so
// the text is in the file before the next call opens it.
void writeAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(UnitStateFile, ANewUnitIsBlankWithAMacOfItsOwnAndIsWrittenAtOnce) {
    TempDir dir;
    std::string path = dir.file("unit.json");
    auto first = vunit::openUnitState(path);
    ASSERT_FALSE(first.err) << first.err.text();
    // 0xFF is what erased flash reads as. ASSERT stops at the first wrong byte instead of
    // reporting every one.
    for (uint8_t b : first.value.flash) ASSERT_EQ(b, 0xFF);
    EXPECT_EQ(first.value.mac[0], 0xA4);
    EXPECT_EQ(vunit::macText(first.value.mac).substr(0, 9), "A4:CF:12:");

    // The last three MAC bytes are the unit's own, so the second open can return the same address
    // only if the first one already wrote the file.
    auto again = vunit::openUnitState(path);
    ASSERT_FALSE(again.err);
    EXPECT_EQ(again.value.mac, first.value.mac) << "the same file is the same unit";
}

TEST(UnitStateFile, SavedStateReadsBack) {
    TempDir dir;
    std::string path = dir.file("unit.json");
    vunit::UnitState s = vunit::newUnitState();
    s.mac = {0xA4, 0xCF, 0x12, 0x0A, 0xBC, 0xDE};
    // The cast wraps at 256, so i = 37 gives 259 - 256 = 3. As 7 is odd, every byte value turns up
    // within 256 steps.
    for (size_t i = 0; i < s.flash.size(); i++) s.flash[i] = static_cast<uint8_t>(i * 7);
    ASSERT_FALSE(vunit::saveUnitState(path, s));
    // The first 36 characters are 8 up to the address, its 17, and 11 up to the flash digits. The
    // byte 0x0A has to keep its leading zero.
    EXPECT_EQ(readAll(path).substr(0, 36), "{\"mac\":\"A4:CF:12:0A:BC:DE\",\"flash\":\"");
    auto back = vunit::openUnitState(path);
    ASSERT_FALSE(back.err);
    EXPECT_EQ(back.value.mac, s.mac);
    EXPECT_EQ(back.value.flash, s.flash);
    struct stat st {};
    EXPECT_NE(::stat((path + ".new").c_str(), &st), 0) << "the temporary file is gone";
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the WiFi password and the API key are its owner's alone";
}

// Each text has one fault, with the parts checked before it intact. Replacing one digit by "g"
// keeps the length at 2048, so the length check passes and the digit check is the one that
// answers.
TEST(UnitStateFile, AFileThatIsNoStateIsRefusedAndKept) {
    std::string flash(2048, 'f');
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {"{\"flash\":\"" + flash + "\"}", "no \"mac\" text"},
        {"{\"mac\":\"A4:CF:12:00:00\",\"flash\":\"" + flash + "\"}", "\"mac\" is not six hexadecimal bytes separated by colons"},
        {"{\"mac\":\"A4-CF-12-00-00-01\",\"flash\":\"" + flash + "\"}", "\"mac\" is not six hexadecimal bytes separated by colons"},
        {"{\"mac\":\"A4:CF:12:00:00:01\"}", "no \"flash\" text"},
        {"{\"mac\":\"A4:CF:12:00:00:01\",\"flash\":\"ff\"}", "\"flash\" holds 2 hexadecimal digits, not 2048"},
        {"{\"mac\":\"A4:CF:12:00:00:01\",\"flash\":\"" + flash.substr(1) + "g\"}",
         "\"flash\" holds a character that is not a hexadecimal digit"},
    };
    TempDir dir;
    std::string path = dir.file("unit.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        writeAll(path, c.text);
        auto r = vunit::openUnitState(path);
        ASSERT_TRUE(r.err);
        EXPECT_EQ(r.err.text(), "state file " + path + ": " + c.error);
        EXPECT_EQ(readAll(path), c.text) << "a file that may hold a unit's keys is never overwritten";
    }
}

// What the firmware wrote of flash besides its settings (the ESP8266's raw
// sectors, the ESP32's NVS blobs) comes back as it was; a file from before
// the firmware kept any holds none.
TEST(UnitStateFile, SectorsAndBlobsReadBack) {
    TempDir dir;
    std::string path = dir.file("unit.json");
    vunit::UnitState s = vunit::newUnitState();
    // A sector is filled to its full size first, because a file whose sector is not exactly 4096
    // bytes is refused. One changed byte then shows that its position is kept.
    s.sectors[510].assign(vunit::kSectorBytes, 0xFF);
    s.sectors[510][7] = 0x12;
    // The zero byte in the middle shows that a blob is kept by length and does not end at a NUL.
    s.blobs["korva_pulses"] = {0x4B, 0x50, 0x00, 0xFF};
    ASSERT_FALSE(vunit::saveUnitState(path, s));
    auto back = vunit::openUnitState(path);
    ASSERT_FALSE(back.err) << back.err.text();
    EXPECT_EQ(back.value.sectors, s.sectors);
    EXPECT_EQ(back.value.blobs, s.blobs);

    std::string flash(2048, 'f');
    // Has neither "sectors" nor "blobs"; both may be missing, and the state then holds none.
    writeAll(path, "{\"mac\":\"A4:CF:12:00:00:01\",\"flash\":\"" + flash + "\"}");
    auto old = vunit::openUnitState(path);
    ASSERT_FALSE(old.err);
    EXPECT_TRUE(old.value.sectors.empty());
    EXPECT_TRUE(old.value.blobs.empty());
}

TEST(UnitStateFile, SectorsAndBlobsThatAreNoneAreRefused) {
    // A valid beginning that each case completes, so the error can come only from the added part.
    // A sector takes 8192 digits for its 4096 bytes. A blob may be shorter, but needs an even
    // number of digits and at most 8192; 8194 digits make 4097 bytes.
    const std::string head = "{\"mac\":\"A4:CF:12:00:00:01\",\"flash\":\"" + std::string(2048, 'f') + "\",";
    const std::string sector(8192, 'f');
    struct Case {
        std::string rest;
        const char* error;
    } cases[] = {
        {"\"sectors\":[1]}", "\"sectors\" is not an object"},
        {"\"sectors\":{\"x1\":\"" + sector + "\"}}", "sector \"x1\" is not a sector number"},
        {"\"sectors\":{\"510\":5}}", "sector \"510\" is not a text"},
        {"\"sectors\":{\"510\":\"ff\"}}", "sector \"510\" is not 4096 bytes"},
        {"\"sectors\":{\"510\":\"" + sector.substr(1) + "g\"}}",
         "sector \"510\" holds a character that is not a hexadecimal digit"},
        {"\"blobs\":{\"a\":\"fff\"}}", "blob \"a\" holds an odd number of hexadecimal digits"},
        {"\"blobs\":{\"a\":\"" + std::string(8194, 'f') + "\"}}", "blob \"a\" is longer than 4096 bytes"},
    };
    TempDir dir;
    std::string path = dir.file("unit.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        writeAll(path, head + c.rest);
        auto r = vunit::openUnitState(path);
        ASSERT_TRUE(r.err);
        EXPECT_EQ(r.err.text(), "state file " + path + ": " + c.error);
    }
}

TEST(UnitStateFile, AFolderThatCannotBeWrittenIsAnError) {
    TempDir dir;
    // Opening a state that does not exist writes it at once, so the missing folder shows up here
    // and not at a later save. The error names the ".new" file, since that is written first; only
    // this part is compared, as the rest may be the system's wording.
    auto r = vunit::openUnitState(dir.file("missing-folder/unit.json"));
    ASSERT_TRUE(r.err);
    EXPECT_NE(r.err.text().find("missing-folder/unit.json.new"), std::string::npos) << r.err.text();
}

} // namespace
