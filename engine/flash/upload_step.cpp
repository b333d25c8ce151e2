#include "engine/flash/upload_step.h"

#include "engine/flash/upload_faults.h"

namespace {

// One attempt: the step run with its output read as esptool's.
Error attempt(const ToolStep& step, const StepRunner& run, const CancelCheck& cancelled, UploadOutput& output) {
    StepWatch watch;
    watch.cancelled = cancelled;
    watch.onLine = [&output](std::string_view line) { output.takeLine(line); };
    return run(step, watch);
}

// What a later attempt said of the chip wins; what it did not say, the
// earlier one's stands.
void merge(ChipInfo& into, const ChipInfo& later) {
    if (!later.chip.empty()) into.chip = later.chip;
    if (!later.mac.empty()) into.mac = later.mac;
    if (!later.flashSize.empty()) into.flashSize = later.flashSize;
}

}  // namespace

ToolStep slowUploadStep(const ToolStep& step, Board board) {
    ToolStep slow = step;
    slow.label = step.label + " at 115200 baud";
    for (size_t i = 0; i + 1 < slow.args.size(); ++i)
        if (slow.args[i] == "--fqbn") slow.args[i + 1] = slowUploadFqbn(board);
    return slow;
}

Error runUpload(const ToolStep& step, const FlashJob& job, const StepRunner& run, const CancelCheck& cancelled,
                const LogSink& log, UploadReport& report) {
    UploadOutput output;
    Error err = attempt(step, run, cancelled, output);
    report.chip = output.chip();
    if (isCancelled(err)) return err;

    if (err && worthASecondUpload(output.fault())) {
        log("The upload failed (" + output.fatalLine() + "); uploading the same image once more at 115200 baud");
        if (cancelled && cancelled()) return cancelledError();
        report.secondUpload = true;
        output = UploadOutput();
        err = attempt(slowUploadStep(step, job.board), run, cancelled, output);
        merge(report.chip, output.chip());
        if (isCancelled(err)) return err;
    }
    if (err) {
        report.hint = uploadHint(output, job.port, job.board);
        return err;
    }
    // The image is on a chip that cannot hold the layout it was built for.
    report.hint = flashTooSmall(report.chip, job.port, job.board);
    if (!report.hint.empty()) return Error(step.label + " failed: Auto-detected Flash size: " + report.chip.flashSize);
    return Error();
}
