// esptool's output read as the worker reads it, over every recorded upload
// in tests/fixtures/tool-output/connect (esptool 3.0 from the ESP8266 core,
// 4.9 and 5.0 from the ESP32 cores, 5.0 with and without TERM): the chip, its
// MAC and flash size, or the fault with its fatal line, hint and whether a
// second upload is worth it.
#include "engine/flash/upload_output.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/flash/upload_faults.h"
#include "engine/toolchain/line_splitter.h"
#include "platform/fs.h"
#include "support/tool_output.h"

namespace {

const ChipInfo kEsp8266{"ESP8266EX", "5c:cf:7f:12:34:56", "4MB"};
// The empty third field is the flash size: the recorded ESP32 uploads are expected to report none,
// and flashTooSmall must read that as unknown, not as zero.
const ChipInfo kEsp32{"ESP32-D0WD-V3 (revision v3.1)", "24:6f:28:ab:cd:ef", ""};
// Expected wherever the upload failed before the chip block was read. That includes the wrong-chip
// rows: their fatal line names the chip found, yet chip() stays empty.
const ChipInfo kNoChip{};

// The transcript's lines as the runner cuts them, standard output first.
UploadOutput read(const ConnectTranscript& t) {
    // One UploadOutput takes both streams, so a chip read from standard output is still there when
    // the fatal line comes from standard error.
    UploadOutput output;
    for (const std::string* stream : {&t.out, &t.err}) {
        // A fresh splitter for each stream keeps an unfinished last line of standard output from
        // joining the first line of standard error.
        LineSplitter splitter;
        const auto take = [&](std::string_view line) { output.takeLine(line); };
        splitter.feed(*stream, take);
        // Without this call a last line that lacks its newline would stay in the splitter and
        // never reach the output.
        splitter.finish(take);
    }
    return output;
}

// What one transcript must give. The rows fill it by position, so a new field belongs at the end,
// or every row has to change with it.
struct Case {
    std::string name;  // the transcript, without "-TERM"
    // Only the wrong-chip hints depend on it: they name the chosen board beside the chip that was
    // found.
    Board board;       // the board its upload was made for
    // Goes into the hint as it stands, so the port-missing rows use COM9, the port their
    // recordings were made with.
    std::string port;
    ChipInfo chip;
    UploadFault fault;
    // Compared whole, from "A fatal" to the last character, and empty for an upload that
    // succeeded.
    std::string fatalLine;
    // Empty for a success, but also for TransferBroke, which has a fatal line and no advice to go
    // with it.
    std::string hint;
    // True for TransferBroke, NoAnswer and PortBusy, which another try may get past. A missing
    // port or a wrong chip would fail the same way again.
    bool secondUpload;
};

// Shared by the rows with no answer and those with a wrong boot mode, since both are read as
// NoAnswer.
const std::string kBoot = "hold BOOT/FLASH while plugging in, or try another cable";

// Rows with the same fatal wording can differ in fault: esptool 4.9 and 5.0 say "the port is busy
// or doesn't exist" for PortBusy and PortMissing alike, so the fault there has to come from
// another line of the transcript. The "breaks" rows keep their chip because it was identified
// before the transfer stopped.
const std::vector<Case> kCases = {
    {"v3.0-success", Board::Esp8266, "COM5", kEsp8266, UploadFault::None, "", "", false},
    {"v3.0-breaks", Board::Esp8266, "COM5", kEsp8266, UploadFault::TransferBroke,
     "A fatal esptool.py error occurred: Timed out waiting for packet header", "", true},
    {"v3.0-noanswer", Board::Esp8266, "COM5", kNoChip, UploadFault::NoAnswer,
     "A fatal esptool.py error occurred: Failed to connect to ESP8266: Timed out waiting for packet header", kBoot,
     true},
    {"v3.0-portbusy", Board::Esp8266, "COM5", kNoChip, UploadFault::PortBusy,
     "A fatal esptool.py error occurred: could not open port 'COM5': PermissionError(13, 'Access is denied.', None, 5)",
     "COM5 is in use by another program \xe2\x80\x94 close any serial monitor", true},
    {"v3.0-portmissing", Board::Esp8266, "COM9", kNoChip, UploadFault::PortMissing,
     "A fatal esptool.py error occurred: could not open port 'COM9': FileNotFoundError(2, 'The system cannot find the "
     "file specified.', None, 2)",
     "COM9 is not there \xe2\x80\x94 plugged in? Detect lists the ports", false},
    {"v3.0-wrongchip", Board::Esp8266, "COM5", kNoChip, UploadFault::WrongChip,
     "A fatal esptool.py error occurred: This chip is ESP32 not ESP8266. Wrong --chip argument?",
     "The unit on COM5 is an ESP32, but ESP8266 / WEMOS was chosen", false},

    {"v4.9.0-success", Board::Esp32, "COM5", kEsp32, UploadFault::None, "", "", false},
    {"v4.9.0-breaks", Board::Esp32, "COM5", kEsp32, UploadFault::TransferBroke,
     "A fatal error occurred: The chip stopped responding.", "", true},
    {"v4.9.0-noanswer", Board::Esp32, "COM5", kNoChip, UploadFault::NoAnswer,
     "A fatal error occurred: Failed to connect to ESP32: No serial data received.", kBoot, true},
    {"v4.9.0-wrongboot", Board::Esp32, "COM5", kNoChip, UploadFault::NoAnswer,
     "A fatal error occurred: Failed to connect to ESP32: Wrong boot mode detected (0x13)! The chip needs to be in "
     "download mode.",
     kBoot, true},
    {"v4.9.0-portbusy", Board::Esp32, "COM5", kNoChip, UploadFault::PortBusy,
     "A fatal error occurred: Could not open COM5, the port is busy or doesn't exist.",
     "COM5 is in use by another program \xe2\x80\x94 close any serial monitor", true},
    {"v4.9.0-portmissing", Board::Esp32, "COM9", kNoChip, UploadFault::PortMissing,
     "A fatal error occurred: Could not open COM9, the port is busy or doesn't exist.",
     "COM9 is not there \xe2\x80\x94 plugged in? Detect lists the ports", false},
    {"v4.9.0-wrongchip", Board::Esp32, "COM5", kNoChip, UploadFault::WrongChip,
     "A fatal error occurred: This chip is ESP8266, not ESP32. Wrong --chip argument?",
     "The unit on COM5 is an ESP8266, but ESP32 38-pin was chosen", false},

    {"v5.0.0-success", Board::Esp32, "COM5", kEsp32, UploadFault::None, "", "", false},
    {"v5.0.0-breaks", Board::Esp32, "COM5", kEsp32, UploadFault::TransferBroke,
     "A fatal error occurred: The chip stopped responding.", "", true},
    {"v5.0.0-noanswer", Board::Esp32, "COM5", kNoChip, UploadFault::NoAnswer,
     "A fatal error occurred: Failed to connect to ESP32: No serial data received.", kBoot, true},
    {"v5.0.0-wrongboot", Board::Esp32, "COM5", kNoChip, UploadFault::NoAnswer,
     "A fatal error occurred: Failed to connect to ESP32: Wrong boot mode detected (0x13)! The chip needs to be in "
     "download mode.",
     kBoot, true},
    {"v5.0.0-portbusy", Board::Esp32, "COM5", kNoChip, UploadFault::PortBusy,
     "A fatal error occurred: Could not open COM5, the port is busy or doesn't exist.",
     "COM5 is in use by another program \xe2\x80\x94 close any serial monitor", true},
    {"v5.0.0-portmissing", Board::Esp32, "COM9", kNoChip, UploadFault::PortMissing,
     "A fatal error occurred: Could not open COM9, the port is busy or doesn't exist.",
     "COM9 is not there \xe2\x80\x94 plugged in? Detect lists the ports", false},
    {"v5.0.0-wrongchip", Board::Esp32, "COM5", kNoChip, UploadFault::WrongChip,
     "A fatal error occurred: This chip is ESP8266, not ESP32. Wrong chip argument?",
     "The unit on COM5 is an ESP8266, but ESP32 38-pin was chosen", false},
};

TEST(UploadOutput, EveryRecordedUploadGivesItsChipOrItsFault) {
    // Collects the names that were really read, for the check against the folder at the end.
    std::set<std::string> covered;
    for (const Case& c : kCases) {
        // esptool 5 with TERM set colours its fatal line and moves the cursor
        // before the chip block: read the same.
        std::vector<std::string> names = {c.name};
        // The row "v5.0.0-breaks" is thus also checked against "v5.0.0-breaks-TERM", with the same
        // expected values. A v5 row without a -TERM recording stops the test at the assertion
        // below.
        if (c.name.starts_with("v5")) names.push_back(c.name + "-TERM");
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const ConnectTranscript t = connectTranscript(name);
            // A transcript with no standard output would make the later checks meaningless, so the
            // whole test ends here.
            ASSERT_FALSE(t.out.empty());
            covered.insert(name);
            const UploadOutput got = read(t);
            // The three fields are streamed so that a mismatch shows which of them differs.
            EXPECT_EQ(got.chip(), c.chip) << got.chip().chip << " / " << got.chip().mac << " / " << got.chip().flashSize;
            EXPECT_EQ(got.fault(), c.fault);
            EXPECT_EQ(got.fatalLine(), c.fatalLine);
            EXPECT_EQ(uploadHint(got, c.port, c.board), c.hint);
            // Uses the fault just read, not the expected one, so a misread fault can show up here
            // as well.
            EXPECT_EQ(worthASecondUpload(got.fault()), c.secondUpload);
            // A failed upload says so by its exit code, but for esptool 3
            // under the ESP8266 core's script, which exits 0 for every fault.
            EXPECT_EQ(t.exitCode, c.fault == UploadFault::None || c.name.starts_with("v3") ? 0 : 2);
        }
    }
    // Every transcript kept is in the table.
    Result<std::vector<DirEntry>> files = listDir(toolOutputPath("connect"));
    ASSERT_FALSE(files.err) << files.err.text();
    for (const DirEntry& e : files.value) {
        // Looking at .stdout files alone counts each transcript once and passes over its .stderr
        // partner.
        if (!e.name.ends_with(".stdout")) continue;
        // 7 is the length of ".stdout": "v3.0-breaks.stdout" becomes "v3.0-breaks", the form
        // stored in covered. This catches a recording without a row; a row without its recording
        // already fails in the loop above.
        EXPECT_TRUE(covered.count(e.name.substr(0, e.name.size() - 7))) << e.name << " is in no case";
    }
}

// Feeds hand-written lines straight to takeLine, without a splitter, to pin down which lines may
// decide the fault. In the first case "PermissionError(13" comes before the fatal line and must
// not give PortBusy; in the third the same words come after PortMissing was settled and must not
// replace it.
TEST(UploadOutput, OnlyTheLinesFromTheFatalOneOnTellTheFault) {
    // Local to this test; it hides the larger Case of the table above.
    struct Case {
        std::vector<std::string> lines;
        UploadFault fault;
    } cases[] = {
        // A traceback before the fatal line may name anything.
        {{"  File \"serial\\serialwin32.py\", PermissionError(13, 'Access is denied.')",
          "A fatal error occurred: The chip stopped responding."},
         UploadFault::TransferBroke},
        {{"A fatal error occurred: Invalid head of packet (0x1B)"}, UploadFault::Other},
        // A later line can tell what the fatal one left open, but not undo a
        // fault already told.
        {{"A fatal error occurred: Could not open COM5, the port is busy or doesn't exist.",
          "(could not open port 'COM5': FileNotFoundError(2, 'The system cannot find the file specified.', None, 2))",
          "Hint: PermissionError(13 would be another story"},
         UploadFault::PortMissing},
        {{"Chip is ESP8266EX", "Hash of data verified."}, UploadFault::None},
    };
    for (const Case& c : cases) {
        // A new object for every case, as the fatal state and the fault are carried from line to
        // line.
        UploadOutput out;
        for (const std::string& line : c.lines) out.takeLine(line);
        EXPECT_EQ(out.fault(), c.fault) << c.lines.back();
    }
}

TEST(UploadOutput, AChipWithLessFlashThanTheBuildIsTold) {
    // The recorded ESP8266 upload, its chip made a 1MB one.
    ConnectTranscript t = connectTranscript("v3.0-success");
    const size_t at = t.out.find("Auto-detected Flash size: 4MB");
    // With npos the replace below would throw, so a changed recording is reported here instead.
    ASSERT_NE(at, std::string::npos);
    // 29 is the length of the text searched for, and the new text is just as long, so nothing else
    // in the transcript moves.
    t.out.replace(at, 29, "Auto-detected Flash size: 1MB");
    const UploadOutput got = read(t);
    EXPECT_EQ(got.chip().flashSize, "1MB");
    EXPECT_EQ(flashTooSmall(got.chip(), "COM5", Board::Esp8266),
              "The unit on COM5 has 1MB of flash, but this build needs 4MB");
    // Exactly the needed size passes: 4MB against 4MB gives no message, so only a smaller size is
    // refused.
    EXPECT_EQ(flashTooSmall(kEsp8266, "COM5", Board::Esp8266), "");
    // More flash than the build needs is fine too, and an empty MAC plays no part in the answer.
    EXPECT_EQ(flashTooSmall({"ESP32", "", "16MB"}, "COM5", Board::Esp32), "");
    EXPECT_EQ(flashTooSmall(kEsp32, "COM5", Board::Esp32), "") << "a size not reported is not too small";
}

// Accepts digits followed at once by KB or MB in capitals: "4MB" is 4 << 20 = 4194304 bytes. A
// space, a missing number, a missing unit or lower case gives nullopt. So does 99999999999MB,
// whose number is above the 32-bit limit of 4294967295 although its byte count would still fit in
// 64 bits.
TEST(FlashSize, EsptoolsSizesInBytes) {
    struct Case {
        const char* text;
        std::optional<uint64_t> bytes;
    } cases[] = {
        {"4MB", 4u << 20}, {"512KB", 512u << 10}, {"16MB", 16u << 20}, {"256KB", 256u << 10},
        {"4 MB", std::nullopt}, {"MB", std::nullopt}, {"4", std::nullopt}, {"4mb", std::nullopt},
        {"99999999999MB", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(flashSizeBytes(c.text), c.bytes) << c.text;
    // The way back picks the unit by size: 4194304 bytes are written in MB, while 524288 are less
    // than one MB and are written in KB.
    EXPECT_EQ(flashSizeText(4u << 20), "4MB");
    EXPECT_EQ(flashSizeText(512u << 10), "512KB");
}

// The two cores name the option differently, baud and UploadSpeed, so the strings are checked in
// full. A wrong option name would not select the speed.
TEST(SecondUpload, TheBoardsSpeedOptionAt115200) {
    EXPECT_EQ(slowUploadFqbn(Board::Esp8266), "esp8266:esp8266:nodemcuv2:baud=115200");
    EXPECT_EQ(slowUploadFqbn(Board::Esp32), "esp32:esp32:esp32:UploadSpeed=115200");
}

}  // namespace
