#include "platform/system_info.h"

#include <windows.h>

#include <cstdint>

#include "platform/win_text.h"

static int64_t fileTimeOf(const SYSTEMTIME& st) {
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

LocalTime localTimeNow() {
    // One reading of the clock, turned into local time by the zone's rules
    // for that moment; the offset is the difference of the two.
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    LocalTime t;
    t.year = local.wYear;
    t.month = local.wMonth;
    t.day = local.wDay;
    t.hour = local.wHour;
    t.minute = local.wMinute;
    t.second = local.wSecond;
    const int64_t diff = fileTimeOf(local) - fileTimeOf(utc);  // in 100 ns
    t.utcOffsetMinutes = static_cast<int>(diff / (600000000LL));
    return t;
}

std::string computerName() {
    // The DNS host name as Settings shows it ("Site-Laptop-3"), not the
    // NetBIOS name, which is cut to 15 upper-case letters.
    wchar_t buf[256];
    DWORD n = 256;
    if (GetComputerNameExW(ComputerNameDnsHostname, buf, &n)) return narrow(std::wstring(buf, n));
    n = 256;
    if (GetComputerNameW(buf, &n)) return narrow(std::wstring(buf, n));
    return "";
}
