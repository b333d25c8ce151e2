// This test PC's system proxy, set while the object lives: on Windows the
// user's proxy settings as Internet Options writes them (the registry's
// DefaultConnectionSettings, which WinHTTP reads), elsewhere https_proxy
// (which libcurl reads). Restored as it was when the object goes.
#pragma once

#include <string>
#include <vector>

class SystemProxySetting {
public:
    // hostPort: "127.0.0.1:3128", or "" for a direct connection.
    explicit SystemProxySetting(const std::string& hostPort);
    ~SystemProxySetting();
    SystemProxySetting(const SystemProxySetting&) = delete;
    SystemProxySetting& operator=(const SystemProxySetting&) = delete;

private:
    bool had_ = false;
    std::vector<unsigned char> old_;
};
