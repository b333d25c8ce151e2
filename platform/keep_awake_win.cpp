#include "platform/keep_awake.h"

#include <windows.h>

// The state belongs to the thread that set it: the object lives on the
// worker's main thread, which runs the whole job.
KeepAwake::KeepAwake() { SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED); }

KeepAwake::~KeepAwake() { SetThreadExecutionState(ES_CONTINUOUS); }
