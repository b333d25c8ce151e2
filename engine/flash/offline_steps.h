// A flash without internet. The index update is the only step that always
// goes online; when it fails, the board core and the library may still be
// installed on this PC (or their archives lie in the kit), so the failure is
// logged and the flash goes on with what is installed. A later step that
// then fails gets a message that names both causes.
#pragma once

#include "common/error.h"
#include "common/log_sink.h"
#include "engine/firmware/boards.h"
#include "engine/toolchain/tool_folders.h"
#include "engine/toolchain/tool_step.h"

// The line logged when the index update failed.
extern const char* const kIndexNotUpdatedLine;

class OfflineRule {
public:
    explicit OfflineRule(Board board) : board_(board) {}

    // What the step's result err means for the flash: empty when the flash
    // goes on (success, or a failed index update, which is logged here),
    // else the error that ends it.
    Error judge(const ToolStep& step, Error err, const LogSink& log);

    // Before a tool step: once the index update has failed, an install of
    // something this PC lacks takes it from the kit, and a kit whose files
    // OneDrive keeps online only cannot give it; then the flash ends here
    // with kOnlineOnlyKitMessage (cloud_files.h) and the log names the files.
    Error beforeStep(const ToolStep& step, const ToolFolders& folders, const LogSink& log) const;

    bool indexUpdateFailed() const { return indexFailed_; }

private:
    Board board_;
    bool indexFailed_ = false;
};
