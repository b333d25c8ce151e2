// Bench header for the ESP32 LAN build (W5500 on its own SPI pins).
// KORVA_RELAY_ACTIVE_LOW and KORVA_LED_ACTIVE_LOW are left out on purpose:
// the firmware must take them as 0.
#define KORVA_BOARD_MODEL "ESP32 38-pin"
#define KORVA_BOARD_SHORT "ESP32"
#define KORVA_PULSE_PIN 27
#define KORVA_RELAY_PIN 26
#define KORVA_SETUP_PIN 32
#define KORVA_INSERT_LED_PIN 25
#define KORVA_POWER_LED_PIN 2
#define KORVA_BILL_PIN 33
#define KORVA_PULSE_ACTIVE_LOW 1
#define KORVA_PULSE_DEBOUNCE_MS 70
#define KORVA_STATUS_POLL_MS 1500
#define KORVA_SERIAL_BAUD 115200
#define KORVA_FLASH_TOKEN "bench-esp32-lan-token"
#define KORVA_LAN_MODE 1
#define KORVA_LAN_SPI_CS 5
#define KORVA_LAN_SPI_SCK 18
#define KORVA_LAN_SPI_MISO 19
#define KORVA_LAN_SPI_MOSI 23
#define KORVA_LAN_SPI_RST -1
