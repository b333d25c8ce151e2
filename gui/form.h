// The main form: its 38 controls, the window icon, the board defaults, the
// W5500 group and the job record read from it. Window thread only; mainHwnd
// must be set, and except for createControls and setWindowIcon the form
// must be built.
#pragma once
#ifdef _WIN32

#include "gui/system_functions.h"
#include "engine/job/job.h"

// Builds the form on the main window, fills the registry and sets flashBtn,
// detectBtn, statusLbl and logBox. The W5500 group starts hidden.
void createControls(HWND hwnd);
// Sets the workspace's assets\korva.ico as the window's large and small
// icon; without it the window keeps the default icon.
void setWindowIcon(HWND hwnd);
// The port box's first choices COM1 to COM20, with the text "COM3".
void quickCOMDefaults();
// The port box's open list is wide enough for a port's device name.
void sizePortList();
// Puts text into the port box as the program's own choice (Detect's, the
// next unit's), and the text so put last: a text the operator gave differs
// from it.
void setPortText(const std::string& text);
const std::string& programPortText();
// Writes the selected board's defaults for the selected network mode into
// the eleven pin fields.
void setDefaultsForBoard();
// After a network change: moves the unit pins that still hold a default of
// the mode left to the chosen mode's (pinsForNetwork).
void setPinsForNetwork();
// Shows the W5500 group when the network box selects the W5500, else hides it.
void toggleLANPins();
// The job for what the form holds, in the front end's workspace as it
// stands now. The port is the one the port box's text names (a list line
// names the port it begins with).
FlashJob gatherJob();

#endif
