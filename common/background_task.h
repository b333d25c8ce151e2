// Starting work on a thread of its own that nobody waits for: it ends by
// itself, or with the process.
#pragma once

#include <functional>

#include "common/error.h"

// An error when the system cannot start another thread.
Error startBackgroundTask(std::function<void()> task);
