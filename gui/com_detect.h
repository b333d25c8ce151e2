// Detect: the serial ports Windows knows, read from the registry and the
// device list in a background task and handed to the window with
// WM_APP_DETECT_DONE.
#pragma once
#ifdef _WIN32

#include <string>
#include <vector>

// Detect pressed (window thread): disables Detect and starts the task.
void startDetectCOM();
// The ports under HARDWARE\DEVICEMAP\SERIALCOMM, sorted; never empty.
std::vector<std::string> listCOMPorts();
// WM_APP_DETECT_DONE (window thread): fills the port box with the ports and
// their device names, picks the port where one is plainly the unit's
// (detectOutcome), and puts any hint into the log box.
void applyDetectedCOM();

#endif
