// What an upload fault means for the operator and for the job: the hint
// that follows esptool's own line in the failure message, and whether a
// second upload at a lower speed may help. One small table, in
// upload_faults.cpp.
#pragma once

#include <string>

#include "engine/firmware/boards.h"
#include "engine/flash/upload_output.h"

// The hint for the fault of this output on port, the board chosen being
// board; empty for a fault the table has no hint for.
//   port in use:  "COM5 is in use by another program — close any serial monitor"
//   port missing: "COM5 is not there — plugged in? Detect lists the ports"
//   no answer:    "hold BOOT/FLASH while plugging in, or try another cable"
//   wrong chip:   "The unit on COM5 is an ESP32, but ESP8266 / WEMOS was chosen"
std::string uploadHint(const UploadOutput& output, const std::string& port, Board board);

// Connection and transfer faults (port in use, no answer, a transfer that
// broke) are worth one more upload at 115200 baud; a wrong chip, a missing
// port and faults not known here are not.
bool worthASecondUpload(UploadFault fault);

// The board's FQBN with its speed option at 115200 baud, from the board
// table: "esp8266:esp8266:nodemcuv2:baud=115200",
// "esp32:esp32:esp32:UploadSpeed=115200".
inline std::string slowUploadFqbn(Board board) { return boardFacts(board).slowUploadFqbn; }

// A flash that is smaller than the board's build needs: the message's hint,
// "The unit on COM5 has 1MB of flash, but this build needs 4MB"; empty when
// the size is enough or was not reported.
std::string flashTooSmall(const ChipInfo& chip, const std::string& port, Board board);
