// Writes the fuzz targets' starting corpora: the inputs the unit tests use,
// in the form each target takes them (see each target's source for how it
// reads its input). Run through scripts/make-fuzz-corpus.sh, which replaces
// tests/fuzz/corpus/ with what this writes.
//   fuzz_make_corpus OUTPUT_DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/path.h"
#include "engine/toolchain/cli_checksum.h"
#include "engine/toolchain/line_splitter.h"
#include "launcher/job_files.h"
#include "platform/fs.h"
#include "support/default_job.h"
#include "support/zip_writer.h"

namespace {

// Shared by main and write: main sets it from its one argument before the first write call, and
// write puts a folder for each target below it. The functions that build the inputs don't touch
// it, so they can run in any order.
std::string outDir;
// Counts folders and files that could not be written. A failure doesn't stop the run; main turns a
// count above zero into exit status 1 at the end.
int failures = 0;

// Puts each input in a file of its own under the target's folder. The file name comes from the
// input's position, so an entry added in the middle of a list renames the seeds after it. Nothing
// here deletes older files: a list that got shorter leaves its last seeds behind unless the folder
// was emptied before.
void write(const std::string& target, const std::vector<std::string>& inputs) {
    std::string dir = joinPath({outDir, target});
    // Without its folder none of the target's files could be written, so the whole target counts
    // as one failure and the next target still gets its turn.
    if (Error err = makeDirs(dir, 0755)) {
        std::fprintf(stderr, "%s\n", err.text().c_str());
        ++failures;
        return;
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Room for "seed-", the 20 digits of the largest 64-bit size_t and the closing NUL, 26
        // bytes in all.
        char name[32];
        // Padding to three digits keeps the names in list order when sorted: 7 gives seed-007.
        // From 1000 on the name just grows longer.
        std::snprintf(name, sizeof name, "seed-%03zu", i);
        if (Error err = writeFile(joinPath({dir, name}), inputs[i], 0644)) {
            std::fprintf(stderr, "%s\n", err.text().c_str());
            ++failures;
        }
    }
}

// Takes ints so that values above 127, such as 0xff, can stand in the braces without a narrowing
// error where char is signed. Each is cut to its low eight bits, so 296 becomes 40, and a 0 is
// kept as a real NUL byte.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// The first three inputs go through the encoder and so have the form the launcher writes. The
// others are written by hand to reach the decoder's other paths: null, missing and unknown
// members, wrong types, a text cut off inside a string, text after the object, and an array in
// place of the object.
std::vector<std::string> jobFiles() {
    FlashConfig esp8266 = configFromJob(defaultJob(Board::Esp8266, Network::WiFi, "COM3"));
    // TALLY_VERSION has to be a string literal macro, as the compiler joins it with the literals
    // on both sides.
    esp8266.WorkDir = "C:\\Users\\op\\Desktop\\Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN_FILES";
    esp8266.LogPath = esp8266.WorkDir + "\\gui_flash_output.txt";
    esp8266.StatusPath = esp8266.WorkDir + "\\worker_status.json";
    FlashConfig esp32 = configFromJob(defaultJob(Board::Esp32, Network::W5500, "COM12"));
    esp32.WorkDir = "/home/op/Korva_Tallybox_Flasher_v" TALLY_VERSION "_LAN_FILES";
    FlashConfig odd = esp8266;
    // Characters the file form may not hold as they are (<, >, &, a tab, the control 0x01), plus
    // quotes and U+2028, the line separator, as its three UTF-8 bytes.
    odd.Port = "CO<M>&\"3\"\t\x01\xE2\x80\xA8";
    // 0xFF never occurs in valid UTF-8. The literal is split because a hex escape takes every hex
    // digit after it, so the 5 would otherwise become part of the escape.
    odd.Pins[0] = "D\xFF" "5";
    return {
        encodeFlashConfig(esp8266),
        encodeFlashConfig(esp32),
        encodeFlashConfig(odd),
        "null",
        "{}",
        "{\"port\": null}",
        "{\"extra\": [1, {\"a\": 2}], \"port\": \"COM1\"}",
        "{\"port\": 3}",
        "{\"board\": true}",
        "{\"lan\": {}}",
        "{\"port\": \"CO",
        "{} x",
        "{\"port\": \"COM9\", \"lan\": \"w5500\"}",
        "{\"port\": \"CO\xFFM\"}",
        "{\"port\": \"\\ud83d\\ude00 \\u003c\\u0026\"}",
        "[\"COM3\"]",
    };
}

// Records as the worker would report them, through the encoder, then raw texts that the encoder
// would not produce.
std::vector<std::string> statusFiles() {
    std::vector<std::string> out;
    // The vector is a temporary, but the range-for binds it directly and so keeps it alive until
    // the loop ends.
    for (const WorkerStatus& st : std::vector<WorkerStatus>{
             {"starting", "Starting flash worker", 0},
             {"running", "Preparing flash", 0},
             {"running", "Writing 0%", 0},
             {"running", "Writing 37%", 0},
             {"failed", "download failed: 404 Not Found", 1},
             {"failed", "invalid relay pin: expected integer <x>", 1},
             {"done", "Flash complete", 0},
         })
        out.push_back(encodeWorkerStatus(st));
    // The exit codes probe the number's type and range: a string, a fraction, 18446744073709551615
    // (the largest unsigned 64-bit value, too big for a signed one) and -9223372036854775808 (the
    // smallest signed one). The second text stops inside a member name, like a file read before it
    // was fully written.
    for (const char* text : {
             "",
             "{\n  \"state\": \"done\",\n  \"mess",
             "{\"state\": \"done\"}",
             "{\"state\": \"failed\", \"message\": \"m\", \"exit_code\": \"1\"}",
             "{\"state\": \"s\", \"exit_code\": 1.5}",
             "{\"exit_code\": 18446744073709551615}",
             "{\"exit_code\": -9223372036854775808}",
             "{\"state\": null, \"message\": null, \"exit_code\": null}",
             "{\"state\": 5, \"message\": \"kept\"}",
             "{\"x\": 1, \"state\": \"running\"}",
             "[1, 2]",
         })
        out.push_back(text);
    return out;
}

// A board choice byte (even: the ESP8266, odd: the ESP32) and the label.
std::vector<std::string> pinLabels() {
    std::vector<std::string> out;
    // The long numbers are the two ends of the signed 64-bit range and the first value past the
    // upper end. Several labels differ only in blanks or letter case, which pinToGPIO must ignore.
    const char* labels[] = {"D5", "d5", " D 5 ", "D0", "D8", "D9", "D-1", "GPIO12", "gpio 12", "GPIO", "GPIO-3",
                            "GPIO\n5", "12", "+5", "-1", "5abc", "Disabled", "none", "OFF", "-", "", "\t\r\n",
                            "9223372036854775807", "-9223372036854775808", "9223372036854775808", "X1", "GPIO6",
                            "GPIO34", "D0", "N/A", "GPIO40"};
    for (const char* label : labels) {
        // The byte is built by count because a literal "\0" passed as a C string would read as
        // empty, and the label's first character would then be taken for the board choice.
        out.push_back(std::string(1, '\0') + label);
        out.push_back(std::string(1, '\1') + label);
    }
    return out;
}

// These inputs have no choice byte in front. Besides plain progress lines there are a fraction,
// leading zeros, a value above 100, two percentages around a CR, a percentage before the word, and
// a number too big for a signed 64-bit integer. The last line has a percentage but no "writing" at
// all.
std::vector<std::string> writingLines() {
    return {"flash writing block 3 (37 %)", "Writing at 0x00010000... (37 %)", "WRITING 5%", "writing 5 \t%",
            "Writing 12.5%", "Writing 007%", "Writing 250%", "Writing 50%%", "Writing 10 %\rWriting 20 %",
            "Wrote 100 %", "Writing done", "Writing %", "100% ReWritInG", "writing 12345678901234567890%",
            "Sketch uses 263737 bytes (25%) of program storage space. Maximum is 1044464 bytes."};
}

// A mode byte (0xA5: a first line near 1 MiB, its length and one feed or
// several reads by the seed; else bit 6: one feed, bits 0-1: read sizes), a
// seed byte for the read sizes, then the stream.
std::vector<std::string> toolStreams() {
    std::vector<std::string> out;
    const char* streams[] = {"one\ntwo\n", "one\r\ntwo\r\n", "one\ntwo", "\n\r\n\n", "10 %\r20 %\n", "a\r\r\n",
                             "a\nb\r", "", "Writing at 0x00000000... (3 %)\r\nWriting at 0x00010000... (37 %)\r\n"};
    // In the target these mean reads of at most 7, 300 and 70000 bytes, and the whole stream in
    // one feed.
    int modes[] = {0, 1, 2, 0x40};
    // The modes take turns over the streams. The seed passes 255 near the end and wraps in bytes:
    // for the last stream, 8 * 37 = 296 is stored as 40.
    for (size_t i = 0; i < std::size(streams); ++i)
        out.push_back(bytes({modes[i % 4], static_cast<int>(i * 37)}) + streams[i]);
    // Built from bytes because the stream holds a NUL, at which an entry of the C string array
    // above would end.
    out.push_back(bytes({0, 1, 0xff, 0xfe, 0, 'z', '\n'}));
    // Seed 3 makes the target put kMaxBuffer - 4 + 3 = kMaxBuffer - 1 characters in front. The CR
    // brings the first line to exactly kMaxBuffer, which already counts as too long, so the line
    // after it must not be handed on. Bit 3 of the seed is clear, so the stream comes in several
    // reads.
    out.push_back(bytes({0xA5, 3}) + "\r\nafter the long line\n");
    // 0xC4 has bit 6 set and is not 0xA5, so a lone LF goes through in one feed and must give one
    // empty line.
    out.push_back(bytes({0xC4, 0}) + "\n");
    return out;
}

// Archives for the reader's good and bad paths. Entries that are to be refused sit beside ordinary
// ones in some of them, so the order of the entries matters too.
std::vector<std::string> zipArchives() {
    TestZipEntry badCrc = zipFile("bad.bin", "content with a wrong checksum");
    badCrc.badCrc = true;
    TestZipEntry bzip2 = zipFile("packed.bin", "method twelve");
    // Method 12 is bzip2 in the ZIP format, as against 0 for stored and 8 for deflate.
    bzip2.method = 12;
    TestZipEntry dosFile = zipFile("dosfile", "nor this");
    // The high byte names the system the entry was made on, 0 for MS-DOS, and the low byte is
    // version 2.0. With it the attributes below are read as DOS ones: 0x20 is the archive bit, and
    // the directory bit 0x10 is clear, so this is a file.
    dosFile.madeBy = 0 << 8 | 20;
    dosFile.externalAttrs = 0x20;
    std::string text;
    // Forty nearly equal lines give an entry with much repetition, unlike the very short contents
    // of the others.
    for (int i = 0; i < 40; ++i) text += "Writing at 0x000" + std::to_string(i) + "0000... (" + std::to_string(i) + " %)\n";
    // Kept in a variable because it is used twice, whole and cut to its first half. The cut loses
    // the end record, which a ZIP file has at its end and from which its directory is found.
    std::string tool = makeZip({zipFile("arduino-cli.exe", "MZ fake tool"), zipFile("LICENSE.txt", text)});
    return {
        tool,
        makeZip({zipFile("arduino-cli.exe", "MZ fake tool", false), zipUnixDir("sub/"),
                 zipFile("sub/readme.txt", "hello from a sub-folder\n", false), zipFile("deep/er/nested.bin", "")}),
        makeZip({zipUnixDir("unixdir"), zipDosDir("dosdir"), zipUnixDir("slashdir/"), zipFile("plain", "not a dir"),
                 dosFile}),
        makeZip({badCrc}),
        makeZip({bzip2}),
        makeZip({zipFile("../evil.txt", "x"), zipFile("ok.txt", "y")}),
        makeZip({zipFile("nul", "x"), zipFile("C:/x", "y")}),
        makeZip({}),
        tool.substr(0, tool.size() / 2),
        "not a zip",
    };
}

std::vector<std::string> entryNames() {
    // Names that leave the target folder or are absolute stand beside harmless lookalikes such as
    // "..." and "..txt". The Windows device names count as reserved with an extension too
    // (COM3.txt) and with a superscript digit, the last entry's two UTF-8 bytes; COM10 is not one.
    // The name with a NUL needs its length given, or it would end after the "a".
    return {"arduino-cli.exe", "sub/readme.txt", "sub/", "./a//b/./c", "...", "..txt", "./", "../x", "a/../../x",
            "a/..", "/etc/passwd", "C:/Windows/x", "c:x", "file.txt:stream", "a\\b", "\\\\server\\share\\x", "",
            std::string("a\0b", 3), "nul", "sub/COM3.txt", "aux .log/x", "COM10.txt", "LPT\xC2\xB9"};
}

// Two bytes of status code (plus 1000), then the raw status line.
std::vector<std::string> statusLines() {
    // High byte first: 404 becomes 1404, which is 5 * 256 + 124, so the bytes are 5 and 124. Two
    // bytes can hold codes from -1000 to 64535.
    auto code = [](int c) { return bytes({(c + 1000) >> 8, (c + 1000) & 0xff}); };
    // Only 200 and 204 lie in the range that is no error; 302 is a failure like the 4xx and 5xx
    // codes. The 418 line has extra blanks, a tab and control characters to be cleaned from the
    // text, and the Content-Type line has no "HTTP/" at its start, so no reason phrase may be
    // found in it.
    return {
        code(404) + "HTTP/1.1 404 Not Found\r\n",
        code(503) + "HTTP/1.1 503 Down For Maintenance\r\n",
        code(200) + "HTTP/1.1 200 OK\r\n",
        code(204) + "HTTP/1.1 204 No Content\r\n",
        code(302) + "HTTP/1.1 302 Found\r\n",
        code(404) + "HTTP/1.1 404\r\n",
        code(500) + "HTTP/1.1 500 \r\n",
        code(418) + "HTTP/1.1 418  I'm a\tteapot \x01\x7f\r\n",
        code(0) + "Content-Type: text/plain\r\n",
        code(999) + "HTTP/1.0 999 \xC3\xA9t\xC3\xA9\n",
    };
}

// A byte choosing the file name (odd: a name up to a NUL follows), then the list.
std::vector<std::string> checksumLists() {
    const std::string digest = "cfece6f356fdc9ca003cc3f0a488470030719c8e0e7bfce5e42ac9410d87441f";
    // Three archives with a digest each, so the right digest is found only by matching the whole
    // file name; the wanted line is neither first nor last.
    const std::string list131 =
        "0b6fd3c1e58e3a0a43a2b3c8e7e8e1c0a3b2f4d1c2e3f4a5b6c7d8e9f0a1b2c3  arduino-cli_1.3.1_Linux_64bit.tar.gz\n" +
        digest + "  arduino-cli_1.3.1_Windows_64bit.zip\n" +
        "1111111111111111111111111111111111111111111111111111111111111111  arduino-cli_1.3.1_Windows_32bit.zip\n";
    // The variants change one thing or a few at a time: upper case digits with a "*" before the
    // name and a CRLF, a tab as separator with no final LF, a longer name that merely starts with
    // the right one, a digest of eight digits, and an empty list. The last input names its own
    // file, so its list uses the same cliArchiveName result.
    return {
        std::string(1, '\0') + list131,
        std::string(1, '\0') +
            "CFECE6F356FDC9CA003CC3F0A488470030719C8E0E7BFCE5E42AC9410D87441F *arduino-cli_1.3.1_Windows_64bit.zip\r\n",
        std::string(1, '\0') + "\n\n" + digest + "\tarduino-cli_1.3.1_Windows_64bit.zip",
        std::string(1, '\0') + digest + "  arduino-cli_1.3.1_Windows_64bit.zip.sig\n",
        std::string(1, '\0') + "cfece6f3  arduino-cli_1.3.1_Windows_64bit.zip\n",
        std::string(1, '\0'),
        std::string(1, '\1') + cliArchiveName("1.4.0") + std::string(1, '\0') + digest + "  " +
            cliArchiveName("1.4.0") + "\n",
    };
}


// Eight bytes of a number (little-endian), then the port name.
std::vector<std::string> comNames() {
    auto number = [](int64_t v) {
        std::string s(8, '\0');
        // Shifting the unsigned form keeps negative numbers well defined: -2 gives FE and then
        // seven FF bytes, 3 gives 03 and then seven zeros.
        for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
        return s;
    };
    const char* names[] = {"COM3", "com10", "COM03", "COM 7", "COM+7", "COM-2", "COM5A", "12",
                           "COM9223372036854775807", "COM9223372036854775808", "COMX", "COM", "COM+", "", "COM\n5"};
    std::vector<std::string> out;
    int64_t numbers[] = {3, 10, -2, INT64_MAX, INT64_MIN, 0};
    // The six numbers repeat over the longer list of names. Only COM3 and com10 meet the number
    // they spell; changing the order of either list would lose those matching pairs.
    for (size_t i = 0; i < std::size(names); ++i) out.push_back(number(numbers[i % std::size(numbers)]) + names[i]);
    return out;
}

// The port box's text up to a NUL, then the registry values separated by NULs.
std::vector<std::string> registryValues() {
    auto join = [](std::initializer_list<std::string> parts) {
        std::string s;
        // Every part gets a NUL after it, the last one too, so an empty part still counts:
        // join({""}) is a single NUL, an empty port box with no registry values.
        for (const std::string& p : parts) s += p + std::string(1, '\0');
        return s;
    };
    // The registry values include duplicates, names in other letter case or with blanks, names
    // that are no COM port, and COM12 before COM2, where sorting as text and sorting by number
    // differ.
    return {
        join({"COM3", "COM10", "COM3", "COM4", "com5 ", "COM3", "CNCA0", "COMX"}),
        join({"", "COM7"}),
        join({"MYPORT", "COM1", "COM7"}),
        join({"", " \tCOM4\r\n", "CO", "", "  ", "XCOM1", "COM"}),
        join({""}),
        join({"", "COM12", "COM2", "COMX", "COM9223372036854775808", "COM-1"}),
    };
}

// A byte choosing the blanks after the colon, the key up to a NUL, then the
// text (from the firmware bench's member reader cases).
std::vector<std::string> jsonStringTexts() {
    std::vector<std::string> texts = {
        R"({"a":"x"})", R"({"a" : "x"})", "{\"a\":\r\n\t \"x\"}", R"({"a":13})", R"({"a":13 ,"b":1})",
        R"({"a":true})", R"({"a":null,"b":2})", R"({"a":})", R"({"a":"x\"y"})", R"({"a":"x\ny\\"})",
        R"({"a":"\u0041"})", R"({"a":"unterminated)", R"({"a":"ends in a backslash\)", R"({"a":)", R"({"a":   )",
        R"({"a")", R"({"b":"x"})", R"({"a":"first","a":"second"})", R"({"ba":"x","a":"y"})", "", "\"a\"",
        std::string("{\"a\":\"x\0y\"}", 11)};
    std::vector<std::string> out;
    // The step of 29 spreads the choice byte over its range: text 9 gets 261 % 256 = 5. The key
    // "a" is the same throughout, so a text like {"ba":"x"} tests that it isn't found as the end
    // of a longer name.
    for (size_t i = 0; i < texts.size(); ++i)
        out.push_back(bytes({static_cast<int>(i * 29 % 256)}) + "a" + std::string(1, '\0') + texts[i]);
    out.push_back(bytes({1}) + "device_key" + std::string(1, '\0') +
                  R"({"device_key":"tally-box-c0ffee","api_key":"main-unit-api-key-0001"})");
    return out;
}

// A byte choosing the constructed flag, the key up to a NUL, then the text.
std::vector<std::string> jsonBoolTexts() {
    const char* texts[] = {R"({"a":true})", R"({"a": true})", "{\"a\":\t \ttrue}", R"({"a":truex})", R"({"a" : true})",
                           "{\"a\":\ntrue}", R"({"a":"true"})", R"({"a":false})", R"({"a":True})", R"({"a":tru)",
                           R"({"a":)", R"({"ba":true})", R"({"a":false,"a":true})", R"({"b":1,"a":true})", ""};
    std::vector<std::string> out;
    // 7 and 16 have no common factor, so the 15 texts get 15 different choice bytes, alternately
    // even and odd: text 3 gets 21 % 16 = 5.
    for (size_t i = 0; i < std::size(texts); ++i)
        out.push_back(bytes({static_cast<int>(i * 7 % 16)}) + "a" + std::string(1, '\0') + texts[i]);
    out.push_back(bytes({3}) + "active" + std::string(1, '\0') +
                  R"({"ok":true,"active":true,"allowed":false,"relay_on":true,"relay_test":false})");
    return out;
}

// The key of a field up to a NUL, then its value.
std::vector<std::string> formTexts() {
    std::string all;
    // Starts at 1 because a NUL separates the key from the value in this input; every other byte
    // value appears once.
    for (int i = 1; i < 256; i++) all.push_back(static_cast<char>(i));
    // The first eight have no NUL and so no separate value. They range from characters that a URL
    // may carry as they are to reserved ones, multi-byte UTF-8 and bytes that are not UTF-8.
    return {"", "AZaz09-_.~", "a b&c", "=+%/?#", "\xc3\xa9", "\xe2\x82\xac", "\x01\n\x7f\xff", "\"'<>",
            "device key" + std::string(1, '\0') + "a&b=c d", "k" + std::string(1, '\0') + all};
}

// A byte choosing the fallback pin and where a space goes, then the label.
std::vector<std::string> firmwarePinLabels() {
    const char* labels[] = {" gp io 5 ", "GPIO5X", "gpio0", "GPIO39", "GPIO40", "GPIO-1", "GPIO99999999999999999999",
                            "D5", "d0", "D8", "D9", "D39", "D40", "D-1", "D", "n/a", "Disabled", "disable", "NONE",
                            "off", "na", "-", "", "   ", "13", " 13 ", "-3", "-1", "40", "RELAY", "true",
                            "99999999999999999999"};
    std::vector<std::string> out;
    // The product and remainder are worked out before the 8 is added, so the byte stays between 8
    // and 207 and needs no wrapping: label 16 gets 8 + 208 % 200 = 16.
    for (size_t i = 0; i < std::size(labels); ++i) out.push_back(bytes({static_cast<int>(8 + i * 13 % 200)}) + labels[i]);
    return out;
}

// A mode byte (bit 0: the server stays open; bit 1: a server address up to a
// NUL comes first), a piece size byte, a pause byte, then the answer.
std::vector<std::string> rawAnswers() {
    // Complete answers stand beside ones with no blank line after the headers, a status line cut
    // short or without a number, a chunked body, nothing at all, and a body of over 5000
    // characters with the member of interest at its end.
    const std::string answers[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}",
        "HTTP/1.1 403 Forbidden\r\n\r\n{\"ok\":false}",
        "HTTP/1.1 200 OK\r\n{\"active\":true}",
        "HTTP/1.1 200 OK\r\n\r\nA\r\n\r\nB",
        "garbage",
        "HTTP/1.1 20",
        "HTTP/1.1 201",
        "HTTP/1.1 abc\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n",
        "",
        "HTTP/1.1 200 OK\r\n\r\n{\"pad\":\"" + std::string(5000, 'x') + "\",\"active\":true}",
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
        "{\"ok\":true,\"device_key\":\"tally-box-c0ffee\",\"api_key\":\"main-unit-api-key-0001\"}",
    };
    std::vector<std::string> out;
    // The mode is 0 or 1, so bit 1 stays clear and no server address is expected. Every third
    // answer has piece size 0, the others 7 times their index. With twelve answers the largest
    // bytes are 77 and 121, so none wraps.
    for (size_t i = 0; i < std::size(answers); ++i)
        out.push_back(bytes({static_cast<int>(i % 2), static_cast<int>(i % 3 == 0 ? 0 : 7 * i), static_cast<int>(i * 11)}) +
                      answers[i]);
    const char* servers[] = {"http://10.0.0.9", "https://main.local", "https://main.local:8443/x/y", "http://10.0.0.9:0",
                             "http://10.0.0.9:abc", "10.0.0.1:8080", "http://10.0.0.9:70000", "http://10.0.0.9:-5",
                             "http://10.0.0.1:8080/"};
    // Mode 2 has only bit 1 set. The answer is the same each time, so these seeds differ in the
    // address alone: ports 0, 70000, -5 and "abc", a path, and one address without a scheme.
    for (const char* server : servers)
        out.push_back(bytes({2, 0, 0}) + server + std::string(1, '\0') + "HTTP/1.1 200 OK\r\n\r\n{}");
    return out;
}

// A mode byte (bit 0: a stored assignment at the start; bit 1: the body as it
// is, else members after the unit's two keys), then the body or members.
std::vector<std::string> gpioBodies() {
    // Left without its closing brace so that it can be completed below.
    const std::string keys = R"({"device_key":"tally-box-c0ffee","api_key":"main-unit-api-key-0001")";
    // Most of these end with the brace that closes the object, as the members follow the two keys.
    // A lone "}" adds no member, and three entries stop inside a member to give an unfinished
    // body.
    const char* members[] = {
        R"("relay":"GPIO15","coin":15})",
        R"("setup":"GPIO4","bill":"GPIO4","coin":"GPIO5","insert_led":"GPIO5","relay":"GPIO16","power_led":"GPIO0"})",
        R"("relay":"Disabled"})", R"("coin":"off"})", R"("power_led":"GPIO35"})", R"("relay":"-","insert_led":"D36"})",
        R"("coin":"D0"})", R"("bill":"GPIO16"})", R"("relay":"GPIO16"})", R"("setup":"16"})", R"("relay":"GPIO6"})",
        R"("coin":9})", R"("power_led":"D11"})", R"("insert_led":"GPIO17"})", R"("bill":"GPIO39"})",
        R"("relay":"GPIO20"})", R"("setup":"GPIO24"})", R"("coin":"28"})", R"("relay":"GPIO31"})",
        R"("coin":"GPIO40"})", R"("bill":"GPIO34"})", R"("bill":"none","coin":"34"})", R"("relay":"GPIO15"})",
        R"("coin":"GPIO15","bill":"Disabled","setup":"none"})", "}", R"("coin")", R"("coin":)", R"("coin":"\)",
        R"("relay":"D1","coin":"D2","setup":"D3","insert_led":"D4","power_led":"D8","bill":"D7"})"};
    std::vector<std::string> out;
    // Modes 0 and 1 take turns, so neighbouring entries differ in whether an assignment is stored
    // at the start.
    for (size_t i = 0; i < std::size(members); ++i) out.push_back(bytes({static_cast<int>(i % 2)}) + members[i]);
    // With mode 2 the body is taken as it is, which allows bodies without both keys: cut off
    // early, or with just one of the two. Only keys + "}" is complete in this respect.
    for (const std::string& raw : {std::string(""), std::string("\""), std::string("{\"device_key\":"),
                                   std::string("{\"device_key\":\"tally-box-"), keys + "}",
                                   std::string(R"({"api_key":"main-unit-api-key-0001","relay":"GPIO16"})"),
                                   std::string(R"({"device_key":"tally-box-c0ffee","relay":"GPIO16"})")})
        out.push_back(bytes({2}) + raw);
    return out;
}

// A mode byte (bit 0: a url-encoded body, else name and value pairs between
// NULs; bits 1-2 set: a GET), then the fields.
std::vector<std::string> portalForms() {
    auto pairs = [](std::initializer_list<std::pair<std::string, std::string>> fields) {
        std::string s;
        // The NUL after each name and each value keeps an empty value in its place; without it the
        // next name would be read as the value.
        for (const auto& [k, v] : fields) s += k + std::string(1, '\0') + v + std::string(1, '\0');
        return s;
    };
    // The first encoded body spells the same fields as the first list of pairs, so both ways in
    // can be compared. The second encoded one writes blanks both as + and as %20. Mode 6 has bits
    // 1 and 2 set, which makes the last input a GET.
    return {
        bytes({0}) + pairs({{"ssid", "Shop"}, {"manual_ssid", " Vendo A "}, {"pass", "pw"}, {"pairing", ""}}),
        bytes({0}) + pairs({{"ssid", " Shop "}, {"manual_ssid", "   "}, {"pass", " p w "}, {"pairing", " pk-1 "}}),
        bytes({0}) + pairs({{"ssid", "Open"}, {"manual_ssid", ""}, {"pass", ""}, {"pairing", ""}}),
        bytes({0}) + pairs({{"manual_ssid", "Net"}, {"server", " http://10.0.0.7:81/ "}}),
        bytes({0}) + pairs({{"manual_ssid", "Net"}}),
        bytes({0}) + pairs({{"ssid", ""}, {"manual_ssid", ""}, {"pass", "pw"}, {"pairing", "pk"}}),
        bytes({0}) + pairs({{"ssid", "  "}, {"manual_ssid", " \t "}}),
        bytes({0}),
        bytes({0}) + pairs({{"manual_ssid", "Caf\xc3\xa9 & <Bar> \"Q\" 'A'"}, {"pass", "pass-1234"}}),
        bytes({1}) + "ssid=Shop&manual_ssid=+Vendo+A+&pass=pw&pairing=",
        bytes({1}) + "manual_ssid=Caf%C3%A9+%26+%3CBar%3E+%22Q%22&server=%20http%3A%2F%2F10.0.0.7%3A81%2F",
        bytes({6}) + pairs({{"manual_ssid", "Net"}}),
    };
}

}  // namespace

// Exits with 2 on wrong usage, 1 if anything could not be written, and 0 otherwise, so a calling
// script can tell an incomplete corpus from a full one.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    // Has to come before the first write call, which builds its paths from it.
    outDir = argv[1];
    // The first argument becomes the folder name below the output directory. Each list has the
    // byte layout of one target, so a name and its list must stay paired.
    write("job_file", jobFiles());
    write("status_file", statusFiles());
    write("pin_to_gpio", pinLabels());
    write("writing_percent", writingLines());
    write("line_splitter", toolStreams());
    write("zip_archive", zipArchives());
    write("zip_entry_target", entryNames());
    write("http_status", statusLines());
    write("checksum_list", checksumLists());
    write("com_number", comNames());
    write("port_names", registryValues());
    write("firmware_json_string_value", jsonStringTexts());
    write("firmware_json_bool_value", jsonBoolTexts());
    write("firmware_url_encode", formTexts());
    write("firmware_pin_label", firmwarePinLabels());
    write("firmware_raw_response", rawAnswers());
    write("firmware_gpio_apply", gpioBodies());
    write("firmware_setup_save", portalForms());
    return failures == 0 ? 0 : 1;
}
