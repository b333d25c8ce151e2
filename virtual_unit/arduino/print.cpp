#include "Print.h"

#include <cstring>

size_t Print::write(const uint8_t* buffer, size_t size) {
    size_t n = 0;
    while (size--) n += write(*buffer++);
    return n;
}

size_t Print::write(const char* str) {
    return str ? write(reinterpret_cast<const uint8_t*>(str), std::strlen(str)) : 0;
}

size_t Print::print(const String& s) {
    return write(reinterpret_cast<const uint8_t*>(s.c_str()), s.length());
}
size_t Print::print(const char* s) { return write(s); }
size_t Print::print(char c) { return write(static_cast<uint8_t>(c)); }
size_t Print::print(unsigned char n, int base) { return print(String(n, static_cast<unsigned char>(base))); }
size_t Print::print(int n, int base) { return print(String(n, static_cast<unsigned char>(base))); }
size_t Print::print(unsigned int n, int base) { return print(String(n, static_cast<unsigned char>(base))); }
size_t Print::print(long n, int base) { return print(String(n, static_cast<unsigned char>(base))); }
size_t Print::print(unsigned long n, int base) { return print(String(n, static_cast<unsigned char>(base))); }
size_t Print::print(long long n, int base) { return print(String(n, static_cast<unsigned char>(base))); }
size_t Print::print(unsigned long long n, int base) { return print(String(n, static_cast<unsigned char>(base))); }
size_t Print::print(double n, int digits) { return print(String(n, static_cast<unsigned char>(digits))); }
size_t Print::println() { return write("\r\n"); }
