// UTF-8 <-> UTF-16 at the Windows boundary, and Windows error messages.
#pragma once
#ifdef _WIN32

#include <string>

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);
// The system's message for a Windows error code, without its line end.
std::string windowsErrorText(unsigned long code);
// The message for code from the message table of module (nullptr: the
// system's), without its line end; empty when there is none.
std::string formatMessageText(unsigned long code, void* module);

#endif
