// The front end's workspace: every path it shares with the worker. The
// worker uses none of this.
#pragma once

#include "engine/job/workspace.h"

// Set at start-up and again before each flash (the executable's folder
// decides it); read on the window thread.
extern Workspace frontEndWorkspace;

// Front-end start-up before any window: the workspace and the two icons.
void prepareFrontEnd();
