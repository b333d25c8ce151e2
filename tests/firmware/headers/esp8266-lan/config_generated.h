// Bench header for the ESP8266 LAN build (W5500). The switches are those of
// the WiFi-only bench header; the unit pins keep off the W5500 bus (GPIO14,
// 12, 13 and CS GPIO15): relay D1, coin D2 (the flasher's LAN defaults),
// setup D3, insert LED D0, power LED D4, bill on RX (GPIO3), which is all
// an ESP8266 with a W5500 has left.
#define KORVA_BOARD_MODEL "ESP8266 / WEMOS"
#define KORVA_BOARD_SHORT "ESP8266"
#define KORVA_PULSE_PIN 4
#define KORVA_RELAY_PIN 5
#define KORVA_SETUP_PIN 0
#define KORVA_INSERT_LED_PIN 16
#define KORVA_POWER_LED_PIN 2
#define KORVA_BILL_PIN 3
#define KORVA_RELAY_ACTIVE_LOW 1
#define KORVA_PULSE_ACTIVE_LOW 0
#define KORVA_LED_ACTIVE_LOW 1
#define KORVA_PULSE_DEBOUNCE_MS 70
#define KORVA_STATUS_POLL_MS 1500
#define KORVA_SERIAL_BAUD 115200
#define KORVA_FLASH_TOKEN "bench-esp8266-lan-token"
#define KORVA_LAN_MODE 1
#define KORVA_LAN_SPI_CS 15
#define KORVA_LAN_SPI_SCK 14
#define KORVA_LAN_SPI_MISO 12
#define KORVA_LAN_SPI_MOSI 13
#define KORVA_LAN_SPI_RST -1
