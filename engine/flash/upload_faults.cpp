/*
 * Turns an upload's fault into words for the operator and a yes or no on a second upload, both
 * read from one table row found by rowOf. uploadHint fills that row's placeholders from the port,
 * the chip and the board, while flashTooSmall works apart from the table, on the reported flash
 * size.
 */
#include "engine/flash/upload_faults.h"

#include <array>

namespace {

// %p: the port; %c: the chip that answered; %b: the board chosen.
struct FaultRow {
    UploadFault fault;
    bool secondUpload;
    const char* hint;
};
// The None row must stay first, because rowOf falls back on index 0: a fault without a row then
// gets no hint and no second upload.
constexpr std::array<FaultRow, 7> kFaultRows = {{
    {UploadFault::None, false, ""},
    {UploadFault::PortBusy, true, "%p is in use by another program \xe2\x80\x94 close any serial monitor"},
    {UploadFault::PortMissing, false, "%p is not there \xe2\x80\x94 plugged in? Detect lists the ports"},
    {UploadFault::NoAnswer, true, "hold BOOT/FLASH while plugging in, or try another cable"},
    {UploadFault::WrongChip, false, "The unit on %p is %c, but %b was chosen"},
    {UploadFault::TransferBroke, true, ""},
    {UploadFault::Other, false, ""},
}};

const FaultRow& rowOf(UploadFault fault) {
    for (const FaultRow& r : kFaultRows)
        if (r.fault == fault) return r;
    return kFaultRows[0];
}

// "an ESP32", "a ..." by the name's first letter.
std::string withArticle(const std::string& name) {
    // Keeps the wrong chip sentence whole when no chip name was read from the output.
    if (name.empty()) return "another chip";
    const char c = name[0];
    const bool vowel = c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'a' || c == 'e' || c == 'i' ||
                       c == 'o' || c == 'u';
    return (vowel ? "an " : "a ") + name;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains the placeholder
    // itself cannot make the loop run forever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

std::string uploadHint(const UploadOutput& output, const std::string& port, Board board) {
    std::string hint = rowOf(output.fault()).hint;
    replaceAll(hint, "%p", port);
    replaceAll(hint, "%c", withArticle(output.chipFound()));
    replaceAll(hint, "%b", boardFacts(board).modelName);
    return hint;
}

bool worthASecondUpload(UploadFault fault) { return rowOf(fault).secondUpload; }

std::string flashTooSmall(const ChipInfo& chip, const std::string& port, Board board) {
    std::optional<uint64_t> size = flashSizeBytes(chip.flashSize);
    const uint64_t needed = boardFacts(board).flashBytes;
    // A size that cannot be parsed counts as not reported. For a build needing 4MB, "1MB" gives
    // 1048576, below 4194304, and the message is returned.
    if (!size || *size >= needed) return "";
    return "The unit on " + port + " has " + chip.flashSize + " of flash, but this build needs " + flashSizeText(needed);
}
