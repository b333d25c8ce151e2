// What the form's fields mean: the board and network boxes, the pin fields
// with their defaults (all from the pin table, engine/firmware/pin_table.h),
// the W5500 group, and the job built from what the form holds.
#pragma once

#include <string>
#include <vector>

#include "engine/job/job.h"

// The board box lists the boards in board-table order, the network box the
// network modes in theirs. No selection (-1), or an index past the items,
// is the first item.
Board boardAt(int boardIndex);
Network networkAt(int lanIndex);

// The controls shown only for the W5500 module, in the order they are shown
// or hidden: its title, then each W5500 pin field's label, then the fields.
std::vector<std::string> w5500Group();

// The default text of each pin field for the board and network boxes'
// indexes: a board change writes them all.
PinLabels pinsForBoard(int boardIndex, int lanIndex);

// A network change to lanIndex. Choosing the W5500 moves each unit pin that
// still holds its WiFi default and sits on a W5500 bus line (as the W5500
// fields now say) to its LAN default; choosing WiFi moves back only a field
// that still holds its LAN default. A text the operator typed stays.
PinLabels pinsForNetwork(int boardIndex, int lanIndex, const PinLabels& current);

// The form as gatherConfig reads it: the two selections (-1 for none), the
// port text and the pin texts in pin-table order.
struct FormReading {
    int boardIndex = -1;
    int lanIndex = -1;
    std::string port;
    PinLabels pins;
};

// The job for what the form holds, in the given workspace. Nothing is
// checked here.
FlashJob jobFromForm(const FormReading& form, const Workspace& workspace);

// A port text that is empty or holds only white space: Flash refuses it.
bool isBlankPort(const std::string& port);
