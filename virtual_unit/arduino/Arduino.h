// Host stand-in for the Arduino core of the ESP8266 and ESP32 boards, as far
// as the Tally Box sketch uses it. The functions are the back end's
// (backend.h).
#pragma once

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Esp.h"
#include "HardwareSerial.h"
#include "WString.h"

typedef uint8_t byte;
typedef bool boolean;

#define HIGH 0x1
#define LOW 0x0

#define INPUT 0x00
#define OUTPUT 0x01
#define INPUT_PULLUP 0x02

#define RISING 0x01
#define FALLING 0x02
#define CHANGE 0x03

#define IRAM_ATTR
// The ESP8266 core 3.x keeps the old name only with a deprecation warning.
#if defined(ESP32)
#define ICACHE_RAM_ATTR IRAM_ATTR
#else
#define ICACHE_RAM_ATTR \
    __attribute__((deprecated("Use IRAM_ATTR in place of ICACHE_RAM_ATTR to move functions into IRAM"))) IRAM_ATTR
#endif

// Pin numbers 0..39 are accepted on both boards (the ESP8266 core ignores the
// ones it lacks); only the ESP8266's GPIO 0..15 can interrupt.
#define FAKE_GPIO_COUNT 40
#define NOT_AN_INTERRUPT -1
#if defined(ESP32)
#define EXTERNAL_NUM_INTERRUPTS 40
#else
#define EXTERNAL_NUM_INTERRUPTS 16
#endif
#define digitalPinToInterrupt(p) (((p) < EXTERNAL_NUM_INTERRUPTS) ? (p) : NOT_AN_INTERRUPT)

void pinMode(uint8_t pin, uint8_t mode);
void digitalWrite(uint8_t pin, uint8_t val);
int digitalRead(uint8_t pin);

void attachInterrupt(uint8_t pin, void (*handler)(void), int mode);
void detachInterrupt(uint8_t pin);
void interrupts();
void noInterrupts();

unsigned long millis();
void delay(unsigned long ms);
void yield();
