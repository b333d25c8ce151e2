// The fake tool starting a process of its own, as the real tool starts the
// uploader (esptool) for an upload: a copy of itself with the one argument
// "grandchild" (so that a "[grandchild]" script section says what it does),
// writing to the same standard output and error, not waited for.
#pragma once

// false when the copy could not be started.
bool startGrandchild();
