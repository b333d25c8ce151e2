// The sketch itself, compiled for the host against the fake core, and the
// life cycle of the simulated unit.
#include "Korva_Tallybox_NodeMCU.ino"

#include "sketch.h"
#include "fake_board.h"
#include "sketch_memory.h"

#include <algorithm>

namespace unit {

void powerOnReset() {
    fake::resetBoard();
    resetSketchMemory();
}

void boot() {
    powerOnReset();
    setup();
}

Run runFor(uint32_t ms, const std::function<bool()>& done) {
    uint32_t start = fake::now();
    while (static_cast<uint32_t>(fake::now() - start) < ms) {
        try {
            loop();
        } catch (const fake::Restart&) {
            return Run::Restarted;
        } catch (const fake::PowerCut&) {
            return Run::PowerCut;
        }
        if (done && done()) return Run::Done;
    }
    return Run::Elapsed;
}

CompiledPins compiledPins() {
    return {KORVA_RELAY_PIN, KORVA_PULSE_PIN, KORVA_SETUP_PIN, KORVA_INSERT_LED_PIN, KORVA_POWER_LED_PIN, KORVA_BILL_PIN};
}
int debounceMs() { return KORVA_PULSE_DEBOUNCE_MS; }
const char* flashToken() { return KORVA_FLASH_TOKEN; }

} // namespace unit
