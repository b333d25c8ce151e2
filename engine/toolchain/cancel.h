// A job the operator cancels: the window leaves a cancel request in the
// workspace (Workspace::cancelPath), the worker looks for it while a tool
// step runs and between steps, ends the tool with all it started, and ends
// the job with this text.
#pragma once

#include <functional>

#include "common/error.h"

inline constexpr const char* kFlashCancelled = "Flash cancelled";

// Asked while a tool runs, at least every kCancelPollMs: true once the job
// is to stop.
using CancelCheck = std::function<bool()>;
inline constexpr int kCancelPollMs = 100;

inline Error cancelledError() { return Error(kFlashCancelled); }
inline bool isCancelled(const Error& err) { return err && err.text() == kFlashCancelled; }
