/*
 * Turns the system's proxy setting into the one URL the command-line tool is given, and takes the
 * login out of such a URL for logging. toolProxyFrom cuts the setting into entries, picks one by a
 * fixed preference and hands it to asUrl, which adds a scheme where there is none and checks the
 * host. The functions keep no state between calls.
 */
#include "engine/toolchain/tool_proxy.h"

#include <vector>

namespace {

bool hostPortChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']' || c == '_';
}

// "host:port" as a URL with the scheme, or "" when it is not one.
std::string asUrl(std::string_view entry, const char* scheme) {
    std::string_view rest = entry;
    std::string head = scheme;
    for (std::string_view known : {"http://", "https://", "socks5://", "socks4://", "socks://"}) {
        if (rest.substr(0, known.size()) == known) {
            head = std::string(known.substr(0, known.size() - 3));
            rest.remove_prefix(known.size());
            break;
        }
    }
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // A user name and password may stand before the host (the user's own
    // setting); the host and port after them must be just that.
    const size_t at = rest.rfind('@');
    // Splitting at the last '@' leaves an '@' inside a password with the login; "u:p@h:80" is
    // checked as "h:80" but returned whole.
    std::string_view host = at == std::string_view::npos ? rest : rest.substr(at + 1);
    if (host.empty()) return "";
    for (char c : host)
        if (!hostPortChar(c)) return "";
    return head + "://" + std::string(rest);
}

}  // namespace

std::string toolProxyFrom(std::string_view systemProxy) {
    // Entries apart at ';' or blanks.
    std::vector<std::string_view> entries;
    size_t at = 0;
    while (at < systemProxy.size()) {
        size_t end = systemProxy.find_first_of("; \t", at);
        if (end == std::string_view::npos) end = systemProxy.size();
        if (end > at) entries.push_back(systemProxy.substr(at, end - at));
        at = end + 1;
    }
    auto entryFor = [&](std::string_view prefix) -> std::string_view {
        for (std::string_view e : entries) {
            const size_t eq = e.find('=');
            if (prefix.empty() ? eq == std::string_view::npos : e.substr(0, prefix.size()) == prefix) {
                return prefix.empty() ? e : e.substr(prefix.size());
            }
        }
        return {};
    };
    // The first kind of entry present decides: when asUrl turns it down the result is "", and the
    // later kinds are not tried.
    if (std::string_view e = entryFor("https="); !e.empty()) return asUrl(e, "http");
    if (std::string_view e = entryFor(""); !e.empty()) return asUrl(e, "http");
    if (std::string_view e = entryFor("http="); !e.empty()) return asUrl(e, "http");
    if (std::string_view e = entryFor("socks="); !e.empty()) return asUrl(e, "socks5");
    return "";
}

std::string proxyForLog(std::string_view proxy) {
    const size_t scheme = proxy.find("://");
    const size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
    const size_t at = proxy.rfind('@');
    if (at == std::string_view::npos || at < from) return std::string(proxy);
    return std::string(proxy.substr(0, from)) + std::string(proxy.substr(at + 1));
}
