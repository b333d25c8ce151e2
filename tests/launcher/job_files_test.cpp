#include <gtest/gtest.h>

#include "launcher/job_files.h"
#include "platform/fs.h"
#include "support/form_defaults.h"
#include "support/temp_dir.h"

namespace {

FlashConfig sampleJob() {
    FlashConfig c = esp8266FormDefaults();
    c.Port = "COM3";
    c.WorkDir = "C:\\Tools\\Korva_Tallybox_Flasher_v3.7.11_LAN_FILES";
    c.LogPath = "C:\\Tools\\Korva_Tallybox_Flasher_v3.7.11_LAN_FILES\\gui_flash_output.txt";
    c.StatusPath = "C:\\Tools\\Korva_Tallybox_Flasher_v3.7.11_LAN_FILES\\worker_status.json";
    return c;
}

bool sameJob(const FlashConfig& a, const FlashConfig& b) {
    for (const FlashConfigField& f : kFlashConfigFields)
        if (a.*f.member != b.*f.member) return false;
    return true;
}

}  // namespace

TEST(JobFile, EncodesAllSeventeenKeysInOrder) {
    const std::string expected =
        "{\n"
        "  \"port\": \"COM3\",\n"
        "  \"board\": \"esp8266\",\n"
        "  \"lan\": \"disabled\",\n"
        "  \"relay_pin\": \"D5\",\n"
        "  \"coin_pin\": \"D6\",\n"
        "  \"setup_pin\": \"Disabled\",\n"
        "  \"insert_led_pin\": \"D3\",\n"
        "  \"power_led_pin\": \"D4\",\n"
        "  \"bill_pin\": \"Disabled\",\n"
        "  \"lan_cs_pin\": \"D8\",\n"
        "  \"lan_sck_pin\": \"D5\",\n"
        "  \"lan_miso_pin\": \"D6\",\n"
        "  \"lan_mosi_pin\": \"D7\",\n"
        "  \"lan_rst_pin\": \"Disabled\",\n"
        "  \"work_dir\": \"C:\\\\Tools\\\\Korva_Tallybox_Flasher_v3.7.11_LAN_FILES\",\n"
        "  \"log_path\": \"C:\\\\Tools\\\\Korva_Tallybox_Flasher_v3.7.11_LAN_FILES\\\\gui_flash_output.txt\",\n"
        "  \"status_path\": \"C:\\\\Tools\\\\Korva_Tallybox_Flasher_v3.7.11_LAN_FILES\\\\worker_status.json\"\n"
        "}";
    EXPECT_EQ(encodeFlashConfig(sampleJob()), expected);
}

TEST(JobFile, EmptyRecordStillCarriesEveryKey) {
    std::string text = encodeFlashConfig(FlashConfig{});
    for (const FlashConfigField& f : kFlashConfigFields)
        EXPECT_NE(text.find("  \"" + std::string(f.key) + "\": \"\""), std::string::npos) << f.key;
}

TEST(JobFile, RoundTripsAwkwardTexts) {
    FlashConfig c = sampleJob();
    c.Port = "COM<3>&\"x\"\n\t\x01";
    c.WorkDir = "D:\\Ty\xC3\xB6kalu \xE2\x80\xA8 dir";
    Result<FlashConfig> back = decodeFlashConfig(encodeFlashConfig(c));
    ASSERT_FALSE(back.err) << back.err.text();
    EXPECT_TRUE(sameJob(back.value, c));
}

TEST(JobFile, DecodeAcceptsOrRefusesAsDocumented) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"top-level null", "null", true},
        {"empty object", "{}", true},
        {"null member", "{\"port\": null}", true},
        {"unknown keys of any type", "{\"extra\": [1, {\"a\": 2}], \"port\": \"COM1\"}", true},
        {"surrounding white space", " \n{\"port\": \"COM1\"}\n ", true},
        {"number member", "{\"port\": 3}", false},
        {"bool member", "{\"board\": true}", false},
        {"object member", "{\"lan\": {}}", false},
        {"array top level", "[]", false},
        {"string top level", "\"x\"", false},
        {"number top level", "7", false},
        {"empty text", "", false},
        {"torn object", "{\"port\": \"CO", false},
        {"trailing garbage", "{} x", false},
        {"not json", "port=COM3", false},
    };
    for (const Case& c : cases) {
        Result<FlashConfig> r = decodeFlashConfig(c.text);
        EXPECT_EQ(!r.err, c.ok) << c.name << ": " << r.err.text();
    }
}

TEST(JobFile, MissingKeysStayEmptyAndNullLeavesEverythingEmpty) {
    Result<FlashConfig> r = decodeFlashConfig("{\"port\": \"COM9\", \"lan\": \"w5500\"}");
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.value.Port, "COM9");
    EXPECT_EQ(r.value.LAN, "w5500");
    EXPECT_EQ(r.value.Board, "");
    EXPECT_EQ(r.value.StatusPath, "");

    Result<FlashConfig> n = decodeFlashConfig("null");
    ASSERT_FALSE(n.err);
    EXPECT_TRUE(sameJob(n.value, FlashConfig{}));
}

TEST(JobFile, InvalidUtf8ReadsAsReplacementCharacter) {
    Result<FlashConfig> r = decodeFlashConfig("{\"port\": \"CO\xFFM\"}");
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.value.Port, "CO\xEF\xBF\xBDM");
}

TEST(StatusFile, StartOfUploadMatchesTheFileFormByteForByte) {
    TempDir dir;
    std::string path = dir.file("worker_status.json");
    writeStatus(path, "running", "Writing 0%", 0);
    Result<std::string> text = readFile(path);
    ASSERT_FALSE(text.err);
    EXPECT_EQ(text.value, "{\n  \"state\": \"running\",\n  \"message\": \"Writing 0%\",\n  \"exit_code\": 0\n}");
}

TEST(StatusFile, ReadsAsDocumented) {
    struct Case {
        const char* name;
        std::string text;
        WorkerStatus expected;
    };
    const Case cases[] = {
        {"complete", "{\n  \"state\": \"failed\",\n  \"message\": \"x\",\n  \"exit_code\": 1\n}", {"failed", "x", 1}},
        {"empty file", "", {}},
        {"torn in the middle", "{\n  \"state\": \"done\",\n  \"mess", {}},
        {"only state", "{\"state\": \"done\"}", {"done", "", 0}},
        {"exit code as string", "{\"state\": \"failed\", \"message\": \"m\", \"exit_code\": \"1\"}", {"failed", "m", 0}},
        {"exit code as fraction", "{\"state\": \"s\", \"exit_code\": 1.5}", {"s", "", 0}},
        {"exit code beyond 64 bits", "{\"exit_code\": 18446744073709551615}", {}},
        {"negative exit code", "{\"exit_code\": -9223372036854775808}", {"", "", INT64_MIN}},
        {"null members", "{\"state\": null, \"message\": null, \"exit_code\": null}", {}},
        {"state of wrong type", "{\"state\": 5, \"message\": \"kept\"}", {"", "kept", 0}},
        {"array top level", "[\"done\"]", {}},
        {"null top level", "null", {}},
        {"unknown keys", "{\"x\": 1, \"state\": \"running\"}", {"running", "", 0}},
    };
    TempDir dir;
    std::string path = dir.file("worker_status.json");
    for (const Case& c : cases) {
        ASSERT_FALSE(writeFile(path, c.text, 0644));
        WorkerStatus st = readStatus(path);
        EXPECT_EQ(st.State, c.expected.State) << c.name;
        EXPECT_EQ(st.Message, c.expected.Message) << c.name;
        EXPECT_EQ(st.ExitCode, c.expected.ExitCode) << c.name;
    }
}

TEST(StatusFile, MissingFileReadsAsEmptyRecord) {
    TempDir dir;
    WorkerStatus st = readStatus(dir.file("nothing-here.json"));
    EXPECT_EQ(st.State, "");
    EXPECT_EQ(st.Message, "");
    EXPECT_EQ(st.ExitCode, 0);
}

TEST(StatusFile, WriteIntoMissingDirectoryIsSilent) {
    TempDir dir;
    std::string path = dir.file("no-such-dir/worker_status.json");
    writeStatus(path, "running", "x", 0);
    EXPECT_FALSE(pathExists(path));
}

TEST(StatusFile, LessThanSignIsEscapedAndReadsBack) {
    TempDir dir;
    std::string path = dir.file("worker_status.json");
    writeStatus(path, "failed", "a<b", 1);
    Result<std::string> text = readFile(path);
    ASSERT_FALSE(text.err);
    EXPECT_NE(text.value.find("\"a\\u003cb\""), std::string::npos);
    EXPECT_EQ(readStatus(path).Message, "a<b");
}

TEST(StatusFile, RewriteReplacesLongerContent) {
    TempDir dir;
    std::string path = dir.file("worker_status.json");
    writeStatus(path, "running", std::string(500, 'x'), 0);
    writeStatus(path, "done", "Flash complete", 0);
    WorkerStatus st = readStatus(path);
    EXPECT_EQ(st.State, "done");
    EXPECT_EQ(st.Message, "Flash complete");
}

TEST(JobLog, HeaderIs98BytesAndStartsEachLogAfresh) {
    TempDir dir;
    std::string path = dir.file("gui_flash_output.txt");
    ASSERT_EQ(kLogHeader.size(), 98u);
    ASSERT_FALSE(writeFile(path, "old flash output\r\nFLASH COMPLETE\r\n", 0644));
    ASSERT_FALSE(writeLogHeader(path));
    Result<std::string> text = readFile(path);
    ASSERT_FALSE(text.err);
    EXPECT_EQ(text.value,
              "Korva Tally Box Flash Tool v3.7.11 LAN\r\n"
              "Compact worker mode started. GUI should stay responsive.\r\n");
}

TEST(JobFile, WritesAndReadsBackThroughTheDisk) {
    TempDir dir;
    std::string path = dir.file("worker_config.json");
    ASSERT_FALSE(writeJobFile(path, sampleJob()));
    Result<std::string> text = readFile(path);
    ASSERT_FALSE(text.err);
    Result<FlashConfig> back = decodeFlashConfig(text.value);
    ASSERT_FALSE(back.err);
    EXPECT_TRUE(sameJob(back.value, sampleJob()));
}
