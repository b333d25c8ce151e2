// Wine's COM9 as one end of a pseudo-terminal pair (socat) whose other end
// can carry the console of the virtual unit (the firmware built for this
// PC, paired with the main-unit simulator): the Linux side is
// unit_on_port.sh. Needs Wine (its prefix's dosdevices), TALLYBOX_UNIT_BIN
// (the native tree's bin folder, with tallybox-unit) and socat.
#pragma once

#include <string>

#include "app_fixture.h"

class UnitOnCom9 : public AppWindow {
protected:
    std::string dir = buildTreePath("unit-on-com9");
    std::string prefix;
    std::string unitBin;

    void SetUp() override;
    void TearDown() override;

    // Why the test cannot run here; empty when it can.
    std::string missing() const;
    // The pseudo-terminal pair, COM9 linked to its port end, the simulator.
    bool startPort();
    // The unit powers up (after the worker opened COM9: a pseudo-terminal
    // has no RTS line, so the worker cannot restart it).
    bool startUnit();
    // COM9 goes: the unit ends, the link is removed; and comes back.
    bool unplug();
    bool plug();

    // The unit's console so far.
    std::string unitConsole() const;
    // The last "Device Key: " line's key in it.
    std::string lastKey() const;

private:
    bool side(const std::string& args, const std::string& doneName);
    bool started_ = false;
};
