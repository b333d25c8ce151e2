// A flash without internet, or with an index update that failed for another
// reason. The index update is the only step that always goes online; when
// it fails, the board core and the library may still be installed on this
// PC (or their archives lie in the kit), so the failure is logged with the
// tool's own first error line and the flash goes on with what is there. A
// later step that then fails gets a message that names both causes: a core
// or library install its own failure, then on a line of its own what it
// means (saying the internet could not be reached only when that is what
// the tool said) and what to do.
#pragma once

#include <string>

#include "common/error.h"
#include "common/log_sink.h"
#include "engine/job/job.h"
#include "engine/toolchain/runner.h"
#include "engine/toolchain/tool_folders.h"
#include "engine/toolchain/tool_step.h"

// The line logged when the index update failed, quoting the tool.
std::string indexNotUpdatedLine(const std::string& toolLine);

// Whether a line of the tool's says that a server could not be reached (a
// name that does not resolve, a refused or timed-out connection, a proxy
// that does not answer).
bool saysUnreachable(std::string_view toolLine);

class OfflineRule {
public:
    explicit OfflineRule(const FlashJob& job) : job_(job) {}

    // What the step's result err means for the flash: empty when the flash
    // goes on (success, or a failed index update, which is logged here),
    // else the error that ends it. out is what the step printed.
    Error judge(const ToolStep& step, Error err, const StepOutput& out, const LogSink& log);

    // Before a tool step: once the index update has failed, an install of
    // something this PC lacks takes it from the kit, and a kit whose files
    // OneDrive keeps online only cannot give it; then the flash ends here
    // with kOnlineOnlyKitMessage (cloud_files.h) and the log names the files.
    Error beforeStep(const ToolStep& step, const ToolFolders& folders, const LogSink& log) const;

    bool indexUpdateFailed() const { return indexFailed_; }

private:
    Error notInstalled(const Error& err, const std::string& what, const std::string& installed,
                       const std::string& pinned, const std::string& stepLine) const;

    const FlashJob& job_;
    bool indexFailed_ = false;
    std::string indexLine_;    // the tool's first error line of the failed update
    bool unreachable_ = false;  // the update's failure was the network's
};
