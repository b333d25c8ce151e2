/*
 * Swaps the proxy setting for the object's lifetime: the constructor keeps the old value in old_
 * and writes a new one, and the destructor writes the old one back or, if had_ is false, removes
 * the setting. On Windows it is a binary value under the current user's registry key; elsewhere it
 * is a variable of this process, which children inherit.
 */
#include "support/system_proxy.h"

#include <cstdlib>

#include "support/fake_cli.h"

#ifdef _WIN32
#include <windows.h>

namespace {

const wchar_t* kConnections = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t* kValue = L"DefaultConnectionSettings";

// Appends v low byte first: 0x46 becomes 46 00 00 00.
void putDword(std::vector<unsigned char>& b, DWORD v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

SystemProxySetting::SystemProxySetting(const std::string& hostPort) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    DWORD size = 0;
    // Without a buffer the query gives only the size; the second one fills old_.
    if (RegQueryValueExW(key, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        old_.resize(size);
        had_ = RegQueryValueExW(key, kValue, nullptr, nullptr, old_.data(), &size) == ERROR_SUCCESS;
    }
    // Version 0x46, a change counter, the flags (1 direct, 2 proxy), the
    // proxy server, the bypass list and the configuration script's address
    // (each a length and ANSI text), then unused space.
    std::vector<unsigned char> blob;
    putDword(blob, 0x46);
    putDword(blob, 1);
    // The direct flag stays on beside a proxy: 1 + 2 = 3.
    putDword(blob, hostPort.empty() ? 1 : 3);
    putDword(blob, static_cast<DWORD>(hostPort.size()));
    blob.insert(blob.end(), hostPort.begin(), hostPort.end());
    putDword(blob, 0);
    putDword(blob, 0);
    blob.resize(blob.size() + 32, 0);
    RegSetValueExW(key, kValue, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
    RegCloseKey(key);
}

SystemProxySetting::~SystemProxySetting() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kConnections, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    if (had_)
        RegSetValueExW(key, kValue, 0, REG_BINARY, old_.data(), static_cast<DWORD>(old_.size()));
    else
        RegDeleteValueW(key, kValue);
    RegCloseKey(key);
}

#else

SystemProxySetting::SystemProxySetting(const std::string& hostPort) {
    const char* v = std::getenv("https_proxy");
    had_ = v != nullptr;
    if (v) old_.assign(v, v + std::string(v).size());
    setEnv("https_proxy", hostPort.empty() ? "" : "http://" + hostPort);
}

// setEnv removes a variable given an empty value, so one that was unset ends unset again.
SystemProxySetting::~SystemProxySetting() { setEnv("https_proxy", had_ ? std::string(old_.begin(), old_.end()) : ""); }

#endif
