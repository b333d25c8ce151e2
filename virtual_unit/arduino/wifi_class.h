// The WiFi object of both cores (station, soft access point, scan), as far
// as the sketch uses it. Types and return types follow each core; the
// members are defined by the back end.
#pragma once

#include <cstdint>

#include "IPAddress.h"
#include "WString.h"
#include "WiFiClient.h"

typedef enum {
    WL_IDLE_STATUS = 0,
    WL_NO_SSID_AVAIL = 1,
    WL_SCAN_COMPLETED = 2,
    WL_CONNECTED = 3,
    WL_CONNECT_FAILED = 4,
    WL_CONNECTION_LOST = 5,
    WL_DISCONNECTED = 6,
} wl_status_t;

#if defined(ESP32)
typedef enum { WIFI_MODE_NULL = 0, WIFI_MODE_STA, WIFI_MODE_AP, WIFI_MODE_APSTA } wifi_mode_t;
#define WIFI_OFF WIFI_MODE_NULL
#define WIFI_STA WIFI_MODE_STA
#define WIFI_AP WIFI_MODE_AP
#define WIFI_AP_STA WIFI_MODE_APSTA
typedef wifi_mode_t WiFiMode_t;
typedef int16_t WiFiScanCount;
#else
typedef enum WiFiMode { WIFI_OFF = 0, WIFI_STA = 1, WIFI_AP = 2, WIFI_AP_STA = 3 } WiFiMode_t;
typedef enum WiFiSleepType { WIFI_NONE_SLEEP = 0, WIFI_LIGHT_SLEEP = 1, WIFI_MODEM_SLEEP = 2 } WiFiSleepType_t;
typedef int8_t WiFiScanCount;
#endif

#define WIFI_SCAN_RUNNING (-1)
#define WIFI_SCAN_FAILED (-2)

class WiFiClass {
public:
    void persistent(bool persistent);
    bool mode(WiFiMode_t mode);
    WiFiMode_t getMode();
#if defined(ESP32)
    bool setSleep(bool enabled);
#else
    bool setSleepMode(WiFiSleepType_t type, uint8_t listenInterval = 0);
#endif

    // Station
    wl_status_t begin(const char* ssid, const char* passphrase = nullptr, int32_t channel = 0,
                      const uint8_t* bssid = nullptr, bool connect = true);
#if defined(ESP32)
    bool disconnect(bool wifioff = false, bool eraseap = false);
#else
    bool disconnect(bool wifioff = false);
#endif
    wl_status_t status();
    bool isConnected();
    IPAddress localIP();
    String macAddress();

    // Soft access point
    bool softAPConfig(IPAddress local_ip, IPAddress gateway, IPAddress subnet);
    bool softAP(const char* ssid, const char* passphrase = nullptr, int channel = 1, int ssid_hidden = 0,
                int max_connection = 4);
    IPAddress softAPIP();

    // Scan
    WiFiScanCount scanNetworks(bool async = false, bool show_hidden = false);
    void scanDelete();
    String SSID(uint8_t networkItem);
    int32_t RSSI(uint8_t networkItem);
};

extern WiFiClass WiFi;
