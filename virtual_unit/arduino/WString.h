// Host stand-in for the Arduino core's String: a byte string with the
// Arduino member functions and their edge-case behaviour (out-of-range
// indexes give 0 or -1 instead of failing, substring swaps and clamps,
// toInt reads like atol).
#pragma once

#include <cstddef>
#include <string>

// Holds text as a std::string behind the Arduino interface, together with the number bases that
// Print uses for its defaults. Overloads chosen by argument type decide how a value enters the
// text, whether by construction, concat or +=. The length is stored apart from the characters, so
// zero bytes can be carried, and bytes hands the whole content to host code such as HTTPClient.
#define DEC 10
#define HEX 16
#define OCT 8
#define BIN 2

class String {
public:
    // Not explicit, unlike the character and number constructors, so a literal can be passed where
    // a const String& is wanted while a number cannot slip in unnoticed.
    String(const char* cstr = "");
    String(const String&) = default;
    String(String&&) = default;
    explicit String(char c);
    explicit String(unsigned char value, unsigned char base = 10);
    explicit String(int value, unsigned char base = 10);
    explicit String(unsigned int value, unsigned char base = 10);
    explicit String(long value, unsigned char base = 10);
    explicit String(unsigned long value, unsigned char base = 10);
    explicit String(long long value, unsigned char base = 10);
    explicit String(unsigned long long value, unsigned char base = 10);
    explicit String(double value, unsigned char decimalPlaces = 2);

    String& operator=(const String&) = default;
    String& operator=(String&&) = default;
    String& operator=(const char* cstr);

    // Counts zero bytes too, so it can exceed what strlen(c_str()) finds.
    unsigned int length() const { return static_cast<unsigned int>(s_.size()); }
    bool isEmpty() const { return s_.empty(); }
    const char* c_str() const { return s_.c_str(); }
    bool reserve(unsigned int size);

    bool concat(const String& str);
    bool concat(const char* cstr);
    bool concat(const char* cstr, unsigned int length);
    bool concat(char c);
    bool concat(unsigned char num);
    bool concat(int num);
    bool concat(unsigned int num);
    bool concat(long num);
    bool concat(unsigned long num);
    bool concat(long long num);
    bool concat(unsigned long long num);
    bool concat(double num);

    // The argument's type selects the concat overload, and its bool result is dropped, so a caller
    // who needs to know of a failure must call concat directly.
    template <typename T>
    String& operator+=(const T& value) { concat(value); return *this; }

    bool equals(const String& other) const { return s_ == other.s_; }
    bool equals(const char* cstr) const;
    bool equalsIgnoreCase(const String& other) const;
    int compareTo(const String& other) const;
    bool startsWith(const String& prefix) const;
    bool startsWith(const String& prefix, unsigned int offset) const;
    bool endsWith(const String& suffix) const;

    char charAt(unsigned int index) const;
    void setCharAt(unsigned int index, char c);
    char operator[](unsigned int index) const { return charAt(index); }
    // Chosen on any non-const String, even for a plain read; the by-value form above serves const
    // ones.
    char& operator[](unsigned int index);

    int indexOf(char ch) const { return indexOf(ch, 0); }
    int indexOf(char ch, unsigned int fromIndex) const;
    int indexOf(const String& str) const { return indexOf(str, 0); }
    int indexOf(const String& str, unsigned int fromIndex) const;
    int lastIndexOf(char ch) const;
    int lastIndexOf(const String& str) const;

    // The end index is exclusive: on "abcdef", substring(2) becomes substring(2, 6).
    String substring(unsigned int beginIndex) const { return substring(beginIndex, length()); }
    String substring(unsigned int beginIndex, unsigned int endIndex) const;

    void replace(char find, char replacement);
    void replace(const String& find, const String& replacement);
    void remove(unsigned int index);
    void remove(unsigned int index, unsigned int count);
    void toLowerCase();
    void toUpperCase();
    void trim();

    long toInt() const;

    // Not part of the Arduino API: the host's way to move bytes in and out.
    static String fromBytes(const std::string& bytes);
    // Refers to the live member, so it must not outlive this String.
    const std::string& bytes() const { return s_; }

private:
    std::string s_;
    char writeSink_ = 0;
};

bool operator==(const String& a, const String& b);
bool operator==(const String& a, const char* b);
bool operator!=(const String& a, const String& b);
bool operator!=(const String& a, const char* b);
bool operator<(const String& a, const String& b);

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
// Without this overload a char would promote to int and pick the one below.
String operator+(const String& a, char b);
String operator+(const String& a, int b);
String operator+(const String& a, unsigned int b);
String operator+(const String& a, long b);
String operator+(const String& a, unsigned long b);
