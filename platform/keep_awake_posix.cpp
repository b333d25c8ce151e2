#include "platform/keep_awake.h"

// The flasher runs jobs on Windows only; the native build has nothing to
// keep awake.
KeepAwake::KeepAwake() = default;

KeepAwake::~KeepAwake() = default;
