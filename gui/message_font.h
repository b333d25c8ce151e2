// The system's message font (the one Windows uses in its own dialogs and
// message boxes) for a DPI: made once per DPI, kept while the window lives,
// deleted together at the end. Window thread only.
#pragma once
#ifdef _WIN32

#include <vector>

#include "gui/system_functions.h"

// The message font itself, and the station's larger bold ones: the
// batch's count, and the verdict to be read from a step away.
enum class FontRole { Message, Count, Verdict };

class MessageFonts {
public:
    MessageFonts() = default;
    ~MessageFonts() { release(); }
    MessageFonts(const MessageFonts&) = delete;
    MessageFonts& operator=(const MessageFonts&) = delete;

    // The font for dpi; null when the system cannot give its metrics or make
    // the font (the controls then keep theirs).
    HFONT forDpi(unsigned dpi, FontRole role = FontRole::Message);
    // Deletes every font made. Only once no control uses them any more.
    void release();

private:
    struct Made {
        unsigned dpi;
        FontRole role;
        HFONT font;
    };
    std::vector<Made> fonts_;
};

// The DPI Windows gives the window (per monitor on Windows 10 1607 and
// later), else the system's.
unsigned windowDpi(HWND hwnd);
// The system's DPI: what a new window on the main screen starts with.
unsigned systemDpi();

#endif
