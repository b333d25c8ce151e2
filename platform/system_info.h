// What the system says about this PC and the time: the wall clock in local
// time with its offset from UTC, and the computer's name. One implementation
// per OS (system_info_posix.cpp, system_info_win.cpp).
#pragma once

#include <string>

struct LocalTime {
    int year = 0, month = 0, day = 0;  // month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0;
    int utcOffsetMinutes = 0;  // local time minus UTC: +60 in Berlin in winter
};

LocalTime localTimeNow();

// The name the PC is known by on its network (its host name); empty when the
// system cannot tell.
std::string computerName();
