/*
 * Checks the files that carry a job to the worker and its progress back, along with the log's
 * opening lines. A job goes from FlashJob through configFromJob to a FlashConfig record, then
 * through encodeFlashConfig to JSON text, and back through decodeFlashConfig and jobFromConfig.
 * The two ways of reading differ on purpose in these checks: a malformed job file is an error,
 * while a malformed or missing status file gives empty fields. Board and network texts are judged
 * only in the step from record to typed job, so a record may decode and still be refused. Tests
 * that write to disk use a TempDir of their own and can run in any order.
 */
#include <gtest/gtest.h>

#include "launcher/job_files.h"
#include "platform/fs.h"
#include "support/default_job.h"
#include "support/source_path.h"
#include "support/temp_dir.h"

namespace {

// Used only as text in the tests, so the folder need not exist. The backslashes test the escaping:
// each one here is two in the JSON, and four in the C++ literal of the expected text.
const std::string kWork = "C:\\Tools\\Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN_FILES";

// A job as the front end of a program in C:\Tools hands it over.
FlashJob sampleJob(Board board = Board::Esp8266, Network network = Network::WiFi) {
    // Only the folder, log and status paths are replaced; the other workspace fields stay as
    // defaultJob sets them.
    FlashJob job = defaultJob(board, network, "COM3");
    job.workspace.dir = kWork;
    job.workspace.logFile = kWork + "\\gui_flash_output.txt";
    job.workspace.statusFile = kWork + "\\worker_status.json";
    return job;
}

FlashConfig sampleRecord() { return configFromJob(sampleJob()); }

}  // namespace

// Pins the layout as well as the keys: two spaces of indent, one member a line and no line break
// after the closing brace. The LAN pins are written for a WiFi job too. The 17 keys are 3 for
// port, board and lan, 11 pins and 3 paths.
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
        "  \"work_dir\": \"C:\\\\Tools\\\\Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN_FILES\",\n"
        "  \"log_path\": \"C:\\\\Tools\\\\Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN_FILES\\\\gui_flash_output.txt\",\n"
        "  \"status_path\": \"C:\\\\Tools\\\\Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN_FILES\\\\worker_status.json\"\n"
        "}";
    EXPECT_EQ(encodeFlashConfig(sampleRecord()), expected);
}

// The pin keys come from kPinTable, so the count of 17 holds only while the table has 11 rows. A
// new row stops the test at the assertion, as a reminder that the job file's form has changed.
TEST(JobFile, EmptyRecordStillCarriesEveryKey) {
    std::string text = encodeFlashConfig(FlashConfig{});
    std::vector<std::string> keys = {"port", "board", "lan"};
    for (const PinFieldRow& row : kPinTable) keys.push_back(row.jobKey);
    keys.insert(keys.end(), {"work_dir", "log_path", "status_path"});
    ASSERT_EQ(keys.size(), 17u);
    for (const std::string& key : keys) EXPECT_NE(text.find("  \"" + key + "\": \"\""), std::string::npos) << key;
}

// Covers quotes, a line feed, a tab, the control byte 0x01 and the characters <, > and &, which an
// encoder may write as escapes, and in the folder a two-byte letter and U+2028 (E2 80 A8).
// Whatever form the encoder picks, decoding must give the same bytes back.
TEST(JobFile, RoundTripsAwkwardTexts) {
    FlashConfig c = sampleRecord();
    c.Port = "COM<3>&\"x\"\n\t\x01";
    c.WorkDir = "D:\\Ty\xC3\xB6kalu \xE2\x80\xA8 dir";
    Result<FlashConfig> back = decodeFlashConfig(encodeFlashConfig(c));
    ASSERT_FALSE(back.err) << back.err.text();
    EXPECT_EQ(back.value, c);
}

TEST(JobFile, DecodeAcceptsOrRefusesAsDocumented) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // Null counts as absent, both for the whole text and for one member, and unknown keys are
    // passed over whatever their type. A known key must hold a string: the number 3 is not turned
    // into "3". Text after the closing brace is refused, white space is not.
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

// Empty fields are no error at this step; jobFromConfig is what refuses an empty board or network.
TEST(JobFile, MissingKeysStayEmptyAndNullLeavesEverythingEmpty) {
    Result<FlashConfig> r = decodeFlashConfig("{\"port\": \"COM9\", \"lan\": \"w5500\"}");
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.value.Port, "COM9");
    EXPECT_EQ(r.value.LAN, "w5500");
    EXPECT_EQ(r.value.Board, "");
    EXPECT_EQ(r.value.StatusPath, "");

    Result<FlashConfig> n = decodeFlashConfig("null");
    ASSERT_FALSE(n.err);
    EXPECT_EQ(n.value, FlashConfig{});
}

// The byte FF never occurs in UTF-8. It alone becomes U+FFFD, the three bytes EF BF BD, while the
// letters around it stay, so 4 bytes read as 6.
TEST(JobFile, InvalidUtf8ReadsAsReplacementCharacter) {
    Result<FlashConfig> r = decodeFlashConfig("{\"port\": \"CO\xFFM\"}");
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.value.Port, "CO\xEF\xBF\xBDM");
}

// Compares raw bytes rather than reading back, so a change of spacing, key order or final line
// break shows up here.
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
    // Members are read one by one: a state of the wrong type is left empty while the message
    // beside it is kept. Text that is not whole JSON gives nothing at all, so the torn case loses
    // even its finished "done". The exit code must be an integer within signed 64 bits:
    // 18446744073709551615 is above the maximum and reads as 0, while -9223372036854775808 is the
    // lowest value and is kept.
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

// A read before the first status is written therefore looks like an empty status, with exit code
// 0. Only the state tells it from success.
TEST(StatusFile, MissingFileReadsAsEmptyRecord) {
    TempDir dir;
    WorkerStatus st = readStatus(dir.file("nothing-here.json"));
    EXPECT_EQ(st.State, "");
    EXPECT_EQ(st.Message, "");
    EXPECT_EQ(st.ExitCode, 0);
}

// The folder is not created and the caller gets no error, so a status that cannot be written does
// not stop the work it reports on.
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

// The second text is far shorter than the first. If the file were overwritten without being cut,
// the leftover x's would follow the closing brace, the text would no longer be JSON, and the state
// would read as empty.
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
    // The fixed text takes 92 bytes, 34 in the first line and 58 in the second, both with their CR
    // LF, which leaves 6 for TALLY_VERSION. A version of another length changes this number.
    ASSERT_EQ(kLogHeader.size(), 98u);
    ASSERT_FALSE(writeFile(path, "old flash output\r\nFLASH COMPLETE\r\n", 0644));
    ASSERT_FALSE(writeLogHeader(path));
    Result<std::string> text = readFile(path);
    ASSERT_FALSE(text.err);
    EXPECT_EQ(text.value,
              "Korva Tally Box Flash Tool v" TALLY_VERSION " LAN\r\n"
              "Compact worker mode started. GUI should stay responsive.\r\n");
}

// The job file's place follows from the workspace folder: writeJobFile is given no path and the
// file turns up there as worker_config.json.
TEST(JobFile, WritesIntoTheWorkspaceAndReadsBackThroughTheDisk) {
    TempDir dir;
    FlashJob job = sampleJob();
    job.workspace = workspaceAt(dir.path(), "");
    ASSERT_FALSE(writeJobFile(job));
    Result<std::string> text = readFile(dir.file("worker_config.json"));
    ASSERT_FALSE(text.err);
    Result<FlashConfig> back = decodeFlashConfig(text.value);
    ASSERT_FALSE(back.err);
    EXPECT_EQ(back.value, configFromJob(job));
}

// The typed job and the job file's bytes: every board and network mode, as
// the front end writes them, decodes to the same job and encodes to the same
// bytes again.
TEST(JobCodec, JobFilesDecodeToTheJobAndEncodeToTheSameBytes) {
    for (Board board : kBoards) {
        for (Network network : kNetworks) {
            FlashJob job = sampleJob(board, network);
            job.pins[static_cast<size_t>(PinField::Setup)] = " gpio 4 ";  // kept as typed
            const std::string bytes = encodeFlashConfig(configFromJob(job));
            Result<FlashConfig> record = decodeFlashConfig(bytes);
            ASSERT_FALSE(record.err) << record.err.text();
            // Of the workspace, only the folder, log and status paths are in the record, so only
            // these three are compared below.
            Result<FlashJob> back = jobFromConfig(record.value, "C:\\Users\\op\\AppData\\Local");
            ASSERT_FALSE(back.err) << back.err.text();
            EXPECT_EQ(back.value.port, job.port);
            EXPECT_EQ(back.value.board, board);
            EXPECT_EQ(back.value.network, network);
            EXPECT_EQ(back.value.pins, job.pins);
            EXPECT_EQ(back.value.workspace.dir, kWork);
            EXPECT_EQ(back.value.workspace.logFile, job.workspace.logFile);
            EXPECT_EQ(back.value.workspace.statusFile, job.workspace.statusFile);
            EXPECT_EQ(encodeFlashConfig(configFromJob(back.value)), bytes);
        }
    }
}

// The job files the tests keep on disk (the job file target's corpus): each
// that names a board and network mode decodes to a job that encodes to the
// same record, and to the very bytes where the file is in the file form;
// the others fail as an unknown board or network.
TEST(JobCodec, TheTestsJobFilesKeepTheirBytesThroughTheTypedJob) {
    const std::string dir = sourcePath("tests/fuzz/corpus/job_file");
    Result<std::vector<DirEntry>> seeds = listDir(dir);
    ASSERT_FALSE(seeds.err) << seeds.err.text();
    int typed = 0, inFileForm = 0;
    for (const DirEntry& seed : seeds.value) {
        SCOPED_TRACE(seed.name);
        Result<std::string> bytes = readFile(dir + "/" + seed.name);
        ASSERT_FALSE(bytes.err);
        Result<FlashConfig> record = decodeFlashConfig(bytes.value);
        // Seeds that are no valid job file are passed over here;
        // DecodeAcceptsOrRefusesAsDocumented covers refusals.
        if (record.err) continue;
        Result<FlashJob> job = jobFromConfig(record.value, "C:\\Users\\op\\AppData\\Local");
        // The board is checked before the network, in the order jobFromConfig reports them. A
        // record with both unknown, such as an empty one, gives the board's error, so swapping
        // these two blocks would fail on it.
        if (!boardFromJobText(record.value.Board)) {
            EXPECT_EQ(job.err.text(), "unknown board: '" + record.value.Board + "'");
            continue;
        }
        if (!networkFromJobText(record.value.LAN)) {
            EXPECT_EQ(job.err.text(), "unknown network: '" + record.value.LAN + "'");
            continue;
        }
        ASSERT_FALSE(job.err) << job.err.text();
        typed++;
        const std::string encoded = encodeFlashConfig(configFromJob(job.value));
        // Compared with the record's own encoding, not with the seed, because a seed may have
        // other spacing or extra keys that decoding drops. The seed's bytes are compared only when
        // they already equal that encoding.
        EXPECT_EQ(encoded, encodeFlashConfig(record.value));
        if (bytes.value == encodeFlashConfig(record.value)) {
            inFileForm++;
            EXPECT_EQ(encoded, bytes.value);
        }
        Result<FlashConfig> again = decodeFlashConfig(encoded);
        ASSERT_FALSE(again.err);
        Result<FlashJob> back = jobFromConfig(again.value, "C:\\Users\\op\\AppData\\Local");
        ASSERT_FALSE(back.err);
        EXPECT_EQ(back.value.board, job.value.board);
        EXPECT_EQ(back.value.network, job.value.network);
        EXPECT_EQ(back.value.port, job.value.port);
        EXPECT_EQ(back.value.pins, job.value.pins);
        EXPECT_EQ(back.value.workspace.dir, job.value.workspace.dir);
    }
    // Without these lower bounds the test would pass on an empty folder, or on one where each seed
    // was skipped.
    EXPECT_GE(typed, 2);
    EXPECT_GE(inFileForm, 1);
}

// Neither text is trimmed or changed in case, and an empty network does not mean "disabled". The
// error quotes the text as it stands, so the leading blank in ' esp32' can be seen.
TEST(JobCodec, BoardAndNetworkTextsAreExact) {
    struct Case {
        std::string board, lan, error;  // error "" when the texts name a board and network mode
    };
    const Case cases[] = {
        {"esp8266", "disabled", ""},
        {"esp32", "w5500", ""},
        {"ESP32", "disabled", "unknown board: 'ESP32'"},
        {"", "disabled", "unknown board: ''"},
        {" esp32", "disabled", "unknown board: ' esp32'"},
        {"esp8266", "W5500", "unknown network: 'W5500'"},
        {"esp8266", "", "unknown network: ''"},
        {"esp8266", "wifi", "unknown network: 'wifi'"},
    };
    for (const Case& c : cases) {
        FlashConfig record = sampleRecord();
        record.Board = c.board;
        record.LAN = c.lan;
        // An error that is not set gives an empty text, so one comparison serves both the accepted
        // and the refused cases.
        EXPECT_EQ(jobFromConfig(record, "").err.text(), c.error) << c.board << " / " << c.lan;
    }
}
