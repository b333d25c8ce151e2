// The compile and upload steps of a job through the image cache of the
// workspace (image_cache.h). Before the compile, once the core and library
// steps have run, the job's firmware digest is taken; when the cache holds a
// complete image for it, the compile is skipped ("Using the firmware already
// built for these settings" in the status and the log) and the upload writes
// that image ("--input-dir"). Otherwise the compile writes its image into a
// build folder ("--output-dir"), which becomes the cache entry once the
// compile has succeeded, and the upload writes it from there. The cache never
// fails a job: when it cannot be used the steps run as given, and when the
// entry cannot be kept the upload takes the image from the tool's own build
// folder, as it does without the cache; the log says why.
#pragma once

#include <cstddef>
#include <string>

#include "common/log_sink.h"
#include "common/long_path.h"
#include "common/status_sink.h"
#include "engine/image_cache/firmware_digest.h"
#include "engine/image_cache/image_cache.h"
#include "engine/job/job.h"
#include "engine/toolchain/tool_step.h"

inline constexpr const char* kUsingBuiltFirmware = "Using the firmware already built for these settings";
// How many images the workspace's cache keeps.
inline constexpr size_t kImageCacheEntries = 5;
// The longest path the upload tools open on Windows, which lack long-path
// support.
inline constexpr size_t kLongestToolPath = kLongestPlainPath;

class CachedBuild {
public:
    CachedBuild(const FlashJob& job, const LogSink& log, const StatusSink& status);

    // Before a tool step. For the compile: false when an image for these
    // settings is kept, so the step is to be skipped; else the compile's
    // arguments gain its build folder. For the upload: its arguments gain the
    // image's folder.
    bool shouldRun(ToolStep& step);

    // After a tool step that succeeded: the compile's output becomes the
    // cache entry.
    void stepDone(const ToolStep& step);

    // The firmware's digest, once the compile step was looked at and the
    // cache could be used; else empty.
    const std::string& digest() const { return digest_; }

private:
    void notUsed(const std::string& why);

    const FlashJob& job_;
    LogSink log_;
    StatusSink status_;
    ImageCache cache_;
    std::string recipe_, digest_;
    std::string buildDir_;  // the compile's output folder, while it is not kept
    std::string imageDir_;  // the folder the upload takes the image from
};
