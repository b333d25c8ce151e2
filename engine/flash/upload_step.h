// The upload step of a flash and what it learns on the way: the chip that
// answered (for the flash record), whether the chip is the board chosen and
// big enough for the build, and, when the upload fails for connection or
// transfer reasons, a second upload of the same image at 115200 baud (the
// board's speed option in the FQBN, the image's folder unchanged: nothing is
// compiled again).
#pragma once

#include <functional>
#include <string>

#include "common/error.h"
#include "common/log_sink.h"
#include "engine/flash/upload_output.h"
#include "engine/job/job.h"
#include "engine/toolchain/runner.h"

struct UploadReport {
    ChipInfo chip;              // what esptool said of the chip (the later attempt's, where it said it)
    bool secondUpload = false;  // the upload ran once more at 115200 baud
    std::string hint;           // the failure's hint from the fault table; empty when none
};

// Runs the upload step as the image cache left it. The error, when there is
// one, is the runner's ("Uploading firmware failed: " and esptool's fatal
// line), or for a chip with too little flash "Uploading firmware failed:
// Auto-detected Flash size: 1MB"; report.hint then says what to do.
// cancelled ends it as runCmd does, also between the two uploads.
Error runUpload(const ToolStep& step, const FlashJob& job, const StepRunner& run, const CancelCheck& cancelled,
                const LogSink& log, UploadReport& report);

// The second upload's step: label "Uploading firmware at 115200 baud", the
// FQBN with the board's speed option, every other argument as it was.
ToolStep slowUploadStep(const ToolStep& step, Board board);
