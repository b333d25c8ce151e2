// Keeps the PC from going to sleep while a job runs: a laptop that sleeps
// halfway through a first core install or an upload breaks it. Windows:
// SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) on the
// calling thread for the object's life (the screen may still turn off).
// Elsewhere it does nothing.
#pragma once

class KeepAwake {
public:
    KeepAwake();
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;
};
