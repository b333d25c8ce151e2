// The desktop front end's start: window class, main window, form, icon,
// message loop. Returns when the main window has been destroyed.
#pragma once
#ifdef _WIN32

void runFrontEnd();

#endif
