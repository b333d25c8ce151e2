// The proxy the command-line tool is given (ARDUINO_NETWORK_PROXY): the
// system's, the one this program's own downloads go through, so that a PC
// behind a company proxy does not take every flash for one without internet.
#pragma once

#include <string>
#include <string_view>

// From the system's proxy for an https address as systemProxyFor gives it
// (platform/http.h): of a per-scheme list ("http=a:80;https=b:8443") the
// https entry, else an entry for every scheme, else the http one, else a
// socks one; "host:port" becomes "http://host:port", a socks entry
// "socks5://host:port", an address with its scheme stays as it is. "" for
// none, and for an entry that is no host and port.
std::string toolProxyFrom(std::string_view systemProxy);

// The address without a user name and password, for the log.
std::string proxyForLog(std::string_view proxy);
