// Entry point: one executable, two run modes. With "--flash-worker <job
// file>" it is the hidden flash worker and ends with the pipeline's exit
// code; with "--prepare-kit <choice>" it fills the kit for flashing without
// internet; otherwise it is the desktop front end.
#include "launcher/worker_mode.h"
#include "gui/front_end.h"
#include "launcher/front_end_state.h"
#include "launcher/prepare_kit.h"
#include "launcher/run_mode.h"
#include "platform/args.h"
#include "platform/system_library.h"

int main(int argc, char** argv) {
    // Should this fail, the libraries the program loads itself still come
    // from the system folder only.
    (void)restrictDllSearchToSystemFolder();
    RunMode mode = chooseRunMode(commandLineArgs(argc, argv));
    if (mode.worker) return workerMode(mode.jobFile);
    if (mode.prepareKit) return prepareKitMode(mode.kitChoice);

    prepareFrontEnd();
#ifdef _WIN32
    runFrontEnd();
#endif
    // The native build has no window: there the front end only prepares its
    // workspace paths and icons, which the process tests check.
    return 0;
}
