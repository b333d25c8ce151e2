#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "state_file.h"
#include "support/temp_dir.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(UnitStateFile, ANewUnitIsBlankWithAMacOfItsOwnAndIsWrittenAtOnce) {
    TempDir dir;
    std::string path = dir.file("unit.json");
    auto first = vunit::openUnitState(path);
    ASSERT_FALSE(first.err) << first.err.text();
    for (uint8_t b : first.value.flash) ASSERT_EQ(b, 0xFF);
    EXPECT_EQ(first.value.mac[0], 0xA4);
    EXPECT_EQ(vunit::macText(first.value.mac).substr(0, 9), "A4:CF:12:");

    auto again = vunit::openUnitState(path);
    ASSERT_FALSE(again.err);
    EXPECT_EQ(again.value.mac, first.value.mac) << "the same file is the same unit";
}

TEST(UnitStateFile, SavedStateReadsBack) {
    TempDir dir;
    std::string path = dir.file("unit.json");
    vunit::UnitState s = vunit::newUnitState();
    s.mac = {0xA4, 0xCF, 0x12, 0x0A, 0xBC, 0xDE};
    for (size_t i = 0; i < s.flash.size(); i++) s.flash[i] = static_cast<uint8_t>(i * 7);
    ASSERT_FALSE(vunit::saveUnitState(path, s));
    EXPECT_EQ(readAll(path).substr(0, 36), "{\"mac\":\"A4:CF:12:0A:BC:DE\",\"flash\":\"");
    auto back = vunit::openUnitState(path);
    ASSERT_FALSE(back.err);
    EXPECT_EQ(back.value.mac, s.mac);
    EXPECT_EQ(back.value.flash, s.flash);
    struct stat st {};
    EXPECT_NE(::stat((path + ".new").c_str(), &st), 0) << "the temporary file is gone";
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the WiFi password and the API key are its owner's alone";
}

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

TEST(UnitStateFile, AFolderThatCannotBeWrittenIsAnError) {
    TempDir dir;
    auto r = vunit::openUnitState(dir.file("missing-folder/unit.json"));
    ASSERT_TRUE(r.err);
    EXPECT_NE(r.err.text().find("missing-folder/unit.json.new"), std::string::npos) << r.err.text();
}

} // namespace
