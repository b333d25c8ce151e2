// Host stand-in for the Arduino core's Print: number and text printing over
// one byte-writing function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "WString.h"

// Turns text and numbers into bytes for whatever sink a subclass supplies through the single-byte
// write; a subclass that overrides one write hides its other overloads, hence the using
// Print::write in HardwareSerial and Client.
class Print {
public:
    virtual ~Print() = default;
    virtual size_t write(uint8_t c) = 0;
    virtual size_t write(const uint8_t* buffer, size_t size);
    size_t write(const char* str);

    size_t print(const String& s);
    size_t print(const char* s);
    size_t print(char c);
    size_t print(unsigned char n, int base = DEC);
    size_t print(int n, int base = DEC);
    size_t print(unsigned int n, int base = DEC);
    size_t print(long n, int base = DEC);
    size_t print(unsigned long n, int base = DEC);
    size_t print(long long n, int base = DEC);
    size_t print(unsigned long long n, int base = DEC);
    size_t print(double n, int digits = 2);

    size_t println();
    template <typename T>
    size_t println(const T& value) { size_t n = print(value); return n + println(); }
    // What format means depends on the print overload: a base for the integer types, a number of
    // decimals for a double.
    template <typename T>
    size_t println(const T& value, int format) { size_t n = print(value, format); return n + println(); }
};
