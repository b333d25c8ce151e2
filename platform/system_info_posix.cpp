/*
 * Reads the local time and the host name through the C library and POSIX.
 */
#include "platform/system_info.h"

#include <ctime>
#include <unistd.h>

LocalTime localTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // tm_gmtoff is in seconds: 3600 gives 60.
    t.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
    return t;
}

std::string computerName() {
    char buf[256] = {};
    // The byte held back keeps buf terminated.
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}
