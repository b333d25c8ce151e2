// The virtual unit's life: start-up (command line, state file, web server
// port), the keys, and the sketch booted again at every restart until q.
#include <EEPROM.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "events.h"
#include "machine.h"
#include "unit_runtime.h"

namespace vunit {

// Built at the first call and kept until the process ends, so references to it stay good across
// restarts of the sketch.
Machine& machine() {
    static Machine m;
    return m;
}

namespace {

// Runs inside whatever wait reads the keys. Restart and quit leave by an exception, which unwinds
// the sketch from there to the catch in runUnit; code in between must release what it holds
// through destructors.
void onKey(const Result<KeyCommand>& typed) {
    if (typed.err) {
        say(typed.err.text());
        return;
    }
    switch (typed.value.kind) {
    case KeyCommand::Nothing: return;
    case KeyCommand::Coin: pulseInput(false, typed.value.count); return;
    case KeyCommand::Bill: pulseInput(true, typed.value.count); return;
    case KeyCommand::HoldSetup: holdSetupButton(); return;
    case KeyCommand::Restart:
        say("restart (key r)");
        throw RestartRequest{};
    case KeyCommand::Quit:
        throw QuitRequest{};
    case KeyCommand::Help:
        for (const char* const* line = keyHelpLines(); *line; line++) say(*line);
        return;
    }
}

// Reports on stderr and gives the exit status for a start that failed, so callers can return it
// directly.
int fail(const std::string& text) {
    std::fprintf(stderr, "tallybox-unit: %s\n", text.c_str());
    return 2;
}

// Power-on: every part of the board as after a reset, the sketch's memory
// as before setup(). The state file and the web server's port stay.
void powerOn() {
    resetBoard("restart");
    resetNetwork();
    resetWebServer();
    EEPROM.reset();
    machine().sketch.forget();
}

} // namespace

int runUnit(const Build& build, const Sketch& sketch, int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Result<UnitOptions> parsed = parseOptions(args);
    if (parsed.err) return fail(parsed.err.text());
    if (parsed.value.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    // The board and LAN mode are fixed in each program, so options that name another build are
    // refused before the state file or the port is touched.
    if (buildName(parsed.value) != build.name)
        return fail(std::string("this is the ") + build.name + " build of the virtual unit; tallybox-unit starts the one for --board " +
                    parsed.value.board + (parsed.value.lan ? " --lan" : ""));

    Machine& m = machine();
    m.build = build;
    m.sketch = sketch;
    m.options = parsed.value;
    Result<UnitState> state = openUnitState(m.options.statePath);
    if (state.err) return fail(state.err.text());
    m.state = state.value;
    // listenTcp fills in webPort with the port really bound, which differs from the option when
    // that is 0.
    Result<Fd> listener = listenTcp(m.options.listen, m.options.port, m.webPort);
    if (listener.err) return fail(listener.err.text());
    m.webListener = std::move(listener.value);
    // Only the descriptor's number is handed on; m.webListener stays the owner and must outlive
    // its use.
    setListener(m.webListener.get());

    installSignalHandlers();
    setKeyHandler(onKey);
    std::string listenHost = m.options.listen.find(':') != std::string::npos ? "[" + m.options.listen + "]" : m.options.listen;
    say(std::string("Korva Tally Box, virtual: the ") + build.name + " build (" + build.model + "), MAC " +
        macText(m.state.mac) + ", settings in " + m.options.statePath);
    say("web server (the unit's port 80): http://" + listenHost + ":" + std::to_string(m.webPort) + "/");
    say("keys: c coin, c N burst, b bill, s setup button, r restart, q quit, h help");

    powerOn();
    // Done once, ahead of the loop: a restart does not write the command line's settings again
    // over what was changed since. The power-on at the top of the loop then clears the memory this
    // call used, so setup() starts fresh.
    sketch.storeSettings(m.options);

    for (;;) {
        powerOn();
        try {
            sketch.setup();
            endOfBoot();
            // Ends only by an exception: a restart goes round the outer loop, a quit leaves it.
            for (;;) sketch.loop();
        } catch (const RestartRequest&) {
            continue;
        } catch (const QuitRequest&) {
            break;
        }
    }
    resetWebServer();
    resetBoard("switched off");
    say("quit");
    return 0;
}

} // namespace vunit
