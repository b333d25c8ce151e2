// The flash record as plain functions: the fields and rows byte for byte,
// three jobs giving three rows, and a record another program holds (the
// file operation stands in here; tests/launcher/flash_record_process_test.cpp
// holds the real file with a real sharing mode under Wine).
#include "engine/flash/flash_record.h"

#include <gtest/gtest.h>

#include "engine/toolchain/cancel.h"
#include "platform/fs.h"
#include "support/csv.h"
#include "support/default_job.h"
#include "support/temp_dir.h"

namespace {

// Spelled out here and not taken from recordHeader(), so a column that is renamed, added or moved
// fails the byte comparisons below. There are 29 columns, and each line ends in CR LF.
const std::string kHeader =
    "time,pc,port,board,network,relay_pin,coin_pin,setup_pin,insert_led_pin,power_led_pin,bill_pin,lan_cs_pin,"
    "lan_sck_pin,lan_miso_pin,lan_mosi_pin,lan_rst_pin,firmware_digest,tool_version,core_version,library_version,"
    "chip,mac,flash_size,unit_report,device_key,result,reason,hint,notes\r\n";

// A comma, a double quote, a CR or an LF each force quotes on their own, and an inner quote is
// doubled: say "hi" becomes "say ""hi""". Apostrophes, blanks, UTF-8 bytes and an empty text do
// not, so those fields stay bare.
TEST(FlashRecord, FieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {"COM5", "COM5"},
        {"", ""},
        {"J\xc3\xbcrgen \xc3\x96lmann", "J\xc3\xbcrgen \xc3\x96lmann"},
        {"a,b", "\"a,b\""},
        {"could not open port 'COM5': PermissionError(13, 'Access is denied.', None, 5)",
         "\"could not open port 'COM5': PermissionError(13, 'Access is denied.', None, 5)\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"a\rb", "\"a\rb\""},
    };
    for (const Case& c : cases) EXPECT_EQ(csvField(c.text), c.field) << c.text;
}

// The last number of a LocalTime is the offset from UTC in minutes, and a zero offset is written
// as +00:00, not as Z.
TEST(FlashRecord, TimeIsIso8601WithTheOffset) {
    EXPECT_EQ(isoLocalTime({2026, 12, 15, 10, 42, 7, 60}), "2026-12-15T10:42:07+01:00");
    EXPECT_EQ(isoLocalTime({2026, 7, 1, 0, 0, 0, 0}), "2026-07-01T00:00:00+00:00");
    // -210 minutes is 3 * 60 + 30 west of UTC. In C++ both -210 / 60 and -210 % 60 are negative,
    // so the sign has to be written once and the digits made from the absolute value.
    EXPECT_EQ(isoLocalTime({2026, 3, 9, 23, 5, 59, -210}), "2026-03-09T23:05:59-03:30");
    EXPECT_EQ(isoLocalTime({2026, 1, 2, 3, 4, 5, 345}), "2026-01-02T03:04:05+05:45");
}

// Three units of a site, as three jobs leave them.
struct ThreeJobs {
    // Declared before ws, because members are initialised in this order and ws is built from
    // dir.path().
    TempDir dir;
    Workspace ws = workspaceAt(dir.path(), "");
    // One fixed time makes first(), second() and third() give the same bytes at every call, so a
    // test can build a row again to compare it with the file.
    const LocalTime at{2026, 12, 15, 10, 42, 7, 60};

    // A job that passed: the empty Error makes the result "passed", whatever step the outcome
    // names. The last braces are the tool, core and library versions; an empty one leaves its
    // column empty.
    std::string first() {
        FlashJob job = defaultJob(Board::Esp8266, Network::WiFi, "COM5");
        FlashOutcome o;
        o.step = "Uploading firmware";
        o.digest = "3f2a9c0d5e7b1a46";
        o.upload.chip = {"ESP8266EX", "5c:cf:7f:12:34:56", "4MB"};
        o.unitChecked = true;
        o.unit.lines = 9;
        o.unit.deviceKey = "tally-box-17b55d";
        o.unit.outcome = UnitOutcome::Paired;
        return recordRow({job, o, Error(), at, "SITE-LAPTOP", {"", "3.1.2", ""}});
    }
    // A failure after the second upload: secondUpload together with an error gives the note
    // "failed too". The unit was never checked, so unit_report and device_key stay empty, and so
    // does the flash size the chip did not give.
    std::string second() {
        FlashJob job = defaultJob(Board::Esp32, Network::W5500, "COM12");
        FlashOutcome o;
        o.step = "Uploading firmware";
        o.upload.secondUpload = true;
        o.upload.chip = {"ESP32-D0WD-V3 (revision v3.1)", "24:6f:28:ab:cd:ef", ""};
        const Error err("Uploading firmware at 115200 baud failed: A fatal error occurred: The chip stopped responding.");
        return recordRow({job, o, err, at, "SITE-LAPTOP", {"", "3.3.0", "2.0.2"}});
    }
    // An error text of two lines: what stands before the CR LF becomes the reason, what follows
    // becomes the hint. Only the hint holds a comma, so only the hint is quoted in the row.
    std::string third() {
        FlashJob job = defaultJob(Board::Esp8266, Network::WiFi, "COM5");
        FlashOutcome o;
        o.step = "Uploading firmware";
        const Error err(
            "Uploading firmware failed: A fatal esptool.py error occurred: This chip is ESP32 not ESP8266. Wrong --chip "
            "argument?\r\nThe unit on COM5 is an ESP32, but ESP8266 / WEMOS was chosen");
        return recordRow({job, o, err, at, "SITE-LAPTOP", {"", "3.1.2", ""}});
    }
};

TEST(FlashRecord, ThreeJobsGiveTheHeaderAndThreeRows) {
    ThreeJobs jobs;
    for (const std::string& row : {jobs.first(), jobs.second(), jobs.third()}) {
        RecordWritten w = addRecordRow(jobs.ws, row);
        EXPECT_FALSE(w.err) << w.err.text();
        // An empty note means the row went straight into the record, with no rows waiting from
        // earlier jobs.
        EXPECT_EQ(w.note, "");
    }
    // The whole file is compared, so a second header or a shifted column shows. The WiFi rows
    // leave the five lan_ columns empty, while the W5500 row says Disabled for its reset pin.
    EXPECT_EQ(readFile(jobs.ws.recordPath).value,
              kHeader +
                  "2026-12-15T10:42:07+01:00,SITE-LAPTOP,COM5,ESP8266 / WEMOS,WiFi Only,D5,D6,Disabled,D3,D4,Disabled,,,,,,"
                  "3f2a9c0d5e7b1a46,,3.1.2,,ESP8266EX,5c:cf:7f:12:34:56,4MB,paired,tally-box-17b55d,passed,,,\r\n"
                  "2026-12-15T10:42:07+01:00,SITE-LAPTOP,COM12,ESP32 38-pin,W5500 SPI LAN,GPIO12,GPIO13,GPIO4,GPIO25,"
                  "GPIO26,GPIO16,GPIO5,GPIO18,GPIO19,GPIO23,Disabled,,,3.3.0,2.0.2,ESP32-D0WD-V3 (revision v3.1),"
                  "24:6f:28:ab:cd:ef,,,,failed at Uploading firmware,Uploading firmware at 115200 baud failed: A fatal "
                  "error occurred: The chip stopped responding.,,a second upload at 115200 baud failed too\r\n"
                  "2026-12-15T10:42:07+01:00,SITE-LAPTOP,COM5,ESP8266 / WEMOS,WiFi Only,D5,D6,Disabled,D3,D4,Disabled,,,,,,"
                  ",,3.1.2,,,,,,,failed at Uploading firmware,Uploading firmware failed: A fatal esptool.py error occurred: "
                  "This chip is ESP32 not ESP8266. Wrong --chip argument?,\"The unit on COM5 is an ESP32, but ESP8266 / "
                  "WEMOS was chosen\",\r\n");
    // The header names the columns and is not counted as a row.
    EXPECT_EQ(recordRows(readFile(jobs.ws.recordPath).value).size(), 3u);
}

TEST(FlashRecord, AQuotedFieldReadsBackWhole) {
    TempDir dir;
    FlashJob job = defaultJob(Board::Esp8266, Network::WiFi, "COM5");
    // A comma, quotes and a line break in one field: a reader that cut the text into lines before
    // it looked at the quotes would find two rows here.
    job.pins[0] = "D5, \"or\"\r\nD6";
    FlashOutcome o;
    o.step = "Compiling firmware";
    const Error err("Compiling firmware failed: sketch.ino:12:5: error: 'relay' was not declared, \"sorry\"");
    const std::string row = recordRow({job, o, err, {2026, 1, 1, 0, 0, 0, 0}, "PC", {}});
    // recordRows takes the column names from the first line, so the header has to stand before the
    // row.
    const auto rows = recordRows(recordHeader() + row);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("relay_pin"), "D5, \"or\"\r\nD6");
    EXPECT_EQ(rows[0].at("reason"), "Compiling firmware failed: sketch.ino:12:5: error: 'relay' was not declared, \"sorry\"");
    EXPECT_EQ(rows[0].at("result"), "failed at Compiling firmware");
}

TEST(FlashRecord, CancelledAndTheUnitsReport) {
    FlashJob job = defaultJob(Board::Esp8266, Network::WiFi, "COM5");
    // Writes one row and reads it back by column name; at(0) throws if no row came back.
    auto rowOf = [&](const FlashOutcome& o, const Error& err) {
        return recordRows(recordHeader() + recordRow({job, o, err, {}, "PC", {}})).at(0);
    };
    FlashOutcome o;
    o.step = "Compiling firmware";
    // A cancelled job is told by its error, not by its step: the result is "cancelled" and not
    // "failed at Compiling firmware", while the reason still holds the error's text.
    auto cancelled = rowOf(o, cancelledError());
    EXPECT_EQ(cancelled.at("result"), "cancelled");
    EXPECT_EQ(cancelled.at("reason"), "Flash cancelled");

    // With UnitOutcome::None the report depends on the key first and then on the lines: a key
    // gives "key only", no key but 4 lines gives "no Device Key", and 0 lines gives "nothing
    // read".
    struct Case {
        UnitOutcome outcome;
        const char* key;
        size_t lines;
        const char* report;
    } cases[] = {
        {UnitOutcome::SetupPortal, "tally-box-37fa54", 6, "setup portal"},
        {UnitOutcome::NotPaired, "k", 8, "not paired yet"},
        {UnitOutcome::NoNetwork, "k", 8, "main network not reachable"},
        {UnitOutcome::None, "tally-box-0a0b0c", 3, "key only"},
        {UnitOutcome::None, "", 4, "no Device Key"},
        {UnitOutcome::None, "", 0, "nothing read"},
    };
    for (const Case& c : cases) {
        FlashOutcome done;
        done.unitChecked = true;
        done.unit.outcome = c.outcome;
        done.unit.deviceKey = c.key;
        done.unit.lines = c.lines;
        // The same flag as in the failed job of ThreeJobs, but with no error the note says that
        // the second upload passed.
        done.upload.secondUpload = true;
        auto row = rowOf(done, Error());
        EXPECT_EQ(row.at("unit_report"), c.report);
        EXPECT_EQ(row.at("device_key"), c.key);
        EXPECT_EQ(row.at("result"), "passed");
        EXPECT_EQ(row.at("notes"), "passed on a second upload at 115200 baud");
    }
}

// The file operation with a record that another program holds while `held`.
bool held = false;
// Counts refused calls too, as heldRecord raises it before it looks at held.
int appends = 0;
// Refuses only the path of the record itself; the file of waiting rows still goes through
// appendWhole. Its name must therefore not end in flash_record.csv, or the waiting rows would be
// refused as well.
FileWrite heldRecord(const std::string& path, std::string_view head, std::string_view bytes, int mode) {
    ++appends;
    if (held && path.ends_with("flash_record.csv"))
        return FileWrite{Error("open " + path + ": The process cannot access the file"), true};
    return appendWhole(path, head, bytes, mode);
}

TEST(FlashRecord, ARecordHeldOpenGetsItsRowsWithTheNextJobInOrder) {
    ThreeJobs jobs;
    const std::string pending = pendingRecordPath(jobs.ws);
    // Makes the record with its header while it is free, so that the later rows have a file to
    // wait for.
    EXPECT_FALSE(addRecordRow(jobs.ws, jobs.first(), heldRecord).err);

    held = true;
    RecordWritten w = addRecordRow(jobs.ws, jobs.second(), heldRecord);
    // A held record is no error for the job: its row is kept elsewhere, and only the note tells of
    // it.
    EXPECT_FALSE(w.err);
    EXPECT_EQ(w.note, "The flash record is open in another program: this job's row waits in " + pending +
                          " for the next job");
    w = addRecordRow(jobs.ws, jobs.third(), heldRecord);
    EXPECT_FALSE(w.err);
    EXPECT_EQ(readFile(jobs.ws.recordPath).value, kHeader + jobs.first());
    EXPECT_EQ(readFile(pending).value, jobs.second() + jobs.third()) << "waiting rows have no header";

    held = false;
    // Set back here so that only the write of the fourth job is counted.
    appends = 0;
    const std::string fourth = jobs.first();
    w = addRecordRow(jobs.ws, fourth, heldRecord);
    EXPECT_FALSE(w.err);
    EXPECT_EQ(w.note, "The rows that waited in " + pending + " are in the flash record now");
    EXPECT_EQ(appends, 1) << "the waiting rows and the new one in one write";
    // Waiting rows go in before the new one, so the record keeps the order of the jobs: first,
    // second, third, fourth.
    EXPECT_EQ(readFile(jobs.ws.recordPath).value, kHeader + jobs.first() + jobs.second() + jobs.third() + fourth);
    // A file left here would hold rows that are already in the record.
    EXPECT_FALSE(pathExists(pending));
}

TEST(FlashRecord, ARowThatFitsNowhereIsAnError) {
    TempDir dir;
    // The workspace is a file: neither the record nor the waiting rows can be made.
    ASSERT_FALSE(writeFile(dir.file("ws"), "", 0644));
    // No path below a regular file can be opened, so both places for the row fail without any
    // change of permissions.
    const Workspace ws = workspaceAt(dir.file("ws"), "");
    RecordWritten w = addRecordRow(ws, "row\r\n");
    ASSERT_TRUE(w.err);
    // Only the start is compared, because the path and the system's own words follow it.
    EXPECT_TRUE(w.err.text().starts_with("this job's row could be written neither to the flash record (open ")) << w.err.text();
}

TEST(FlashRecord, AnExistingRecordGetsNoSecondHeader) {
    TempDir dir;
    const Workspace ws = workspaceAt(dir.path(), "");
    // The first line is deliberately not the header: a record that has content is only added to,
    // whatever that content is.
    ASSERT_FALSE(writeFile(ws.recordPath, "an operator's own first line\r\n", 0644));
    EXPECT_FALSE(addRecordRow(ws, "row\r\n").err);
    EXPECT_EQ(readFile(ws.recordPath).value, "an operator's own first line\r\nrow\r\n");
}

}  // namespace
