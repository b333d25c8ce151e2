/*
 * Keeps one shared workspace value and fills it before its folder gets the start-up assets.
 */
#include "launcher/front_end_state.h"

#include "launcher/workspace.h"

Workspace frontEndWorkspace;

void prepareFrontEnd() {
    frontEndWorkspace = defaultWorkspace();
    ensureStartupAssetsInto(frontEndWorkspace.dir);
}
