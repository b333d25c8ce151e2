// The flash pipeline: from a decoded job, with its workspace unpacked and
// its log open, to an uploaded firmware and the unit's own report. It
// reports through the job log, the status sink and its result.
#pragma once

#include "common/error.h"
#include "common/log_sink.h"
#include "common/status_sink.h"
#include "engine/job/job.h"
#include "platform/fs.h"

// Writes the status "running" "Preparing flash", logs the banner and the
// job, writes the firmware's header, makes sure of the tool, runs the tool
// steps (through the image cache, and past a failed index update when what
// is installed suffices), then checks the unit. Ends with "FLASH COMPLETE"
// and the status "done", or "FLASH FAILED: <error>" and the status "failed"
// with the error, which it also returns.
Error runFlash(const FlashJob& job, OutFile& logf, const LogSink& log, const StatusSink& status);
