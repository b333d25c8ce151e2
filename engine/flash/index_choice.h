// The index each pinned release of a flash is installed through, chosen
// after the index update: this PC's when it lists the release, else the
// kit's copy (useIndexListing). The tool's index update leaves the library
// index as the tool first fetched it, so when that does not list the
// pinned library and the update went through, it is brought up to date.
#pragma once

#include <functional>

#include "common/error.h"
#include "common/log_sink.h"
#include "engine/job/job.h"
#include "engine/toolchain/runner.h"
#include "engine/toolchain/toolset.h"

// The releases the job installs: its board's core and, for W5500, the library.
std::vector<PinnedRelease> jobReleases(const FlashJob& job);

// After the index update (updated: whether it succeeded). Failures here
// are logged, never the end of the flash: the install that follows tells.
// runStep runs one tool step as the flash runs its others.
void chooseIndexes(const FlashJob& job, bool updated, const StepRunner& runStep, const LogSink& log);
