#include "WString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string unsignedInBase(unsigned long long value, unsigned base) {
    if (base < 2 || base > 36) base = 10;
    std::string out;
    do {
        unsigned digit = static_cast<unsigned>(value % base);
        out.push_back(static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
        value /= base;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

std::string signedInBase(long long value, unsigned base) {
    // The cores print negative numbers with a sign only in base 10.
    if (base == 10 && value < 0)
        return "-" + unsignedInBase(0ULL - static_cast<unsigned long long>(value), 10);
    return unsignedInBase(static_cast<unsigned long long>(value), base);
}

} // namespace

String::String(const char* cstr) : s_(cstr ? cstr : "") {}
String::String(char c) : s_(1, c) {}
String::String(unsigned char value, unsigned char base) : s_(unsignedInBase(value, base)) {}
String::String(int value, unsigned char base) : s_(signedInBase(value, base)) {}
String::String(unsigned int value, unsigned char base) : s_(unsignedInBase(value, base)) {}
String::String(long value, unsigned char base) : s_(signedInBase(value, base)) {}
String::String(unsigned long value, unsigned char base) : s_(unsignedInBase(value, base)) {}
String::String(long long value, unsigned char base) : s_(signedInBase(value, base)) {}
String::String(unsigned long long value, unsigned char base) : s_(unsignedInBase(value, base)) {}
String::String(double value, unsigned char decimalPlaces) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(decimalPlaces), value);
    s_ = buf;
}

String& String::operator=(const char* cstr) {
    s_ = cstr ? cstr : "";
    return *this;
}

String String::fromBytes(const std::string& bytes) {
    String out;
    out.s_ = bytes;
    return out;
}

bool String::reserve(unsigned int size) {
    s_.reserve(size);
    return true;
}

bool String::concat(const String& str) { s_ += str.s_; return true; }
bool String::concat(const char* cstr) {
    if (!cstr) return false;
    s_ += cstr;
    return true;
}
bool String::concat(const char* cstr, unsigned int length) {
    if (!cstr) return false;
    s_.append(cstr, length);
    return true;
}
bool String::concat(char c) { s_.push_back(c); return true; }
bool String::concat(unsigned char num) { return concat(String(num)); }
bool String::concat(int num) { return concat(String(num)); }
bool String::concat(unsigned int num) { return concat(String(num)); }
bool String::concat(long num) { return concat(String(num)); }
bool String::concat(unsigned long num) { return concat(String(num)); }
bool String::concat(long long num) { return concat(String(num)); }
bool String::concat(unsigned long long num) { return concat(String(num)); }
bool String::concat(double num) { return concat(String(num)); }

bool String::equals(const char* cstr) const { return s_ == (cstr ? cstr : ""); }

bool String::equalsIgnoreCase(const String& other) const {
    if (s_.size() != other.s_.size()) return false;
    for (size_t i = 0; i < s_.size(); i++) {
        if (std::tolower(static_cast<unsigned char>(s_[i])) !=
            std::tolower(static_cast<unsigned char>(other.s_[i])))
            return false;
    }
    return true;
}

int String::compareTo(const String& other) const { return s_.compare(other.s_); }

bool String::startsWith(const String& prefix) const { return startsWith(prefix, 0); }
bool String::startsWith(const String& prefix, unsigned int offset) const {
    if (offset > s_.size() || prefix.s_.size() > s_.size() - offset) return false;
    return s_.compare(offset, prefix.s_.size(), prefix.s_) == 0;
}
bool String::endsWith(const String& suffix) const {
    if (suffix.s_.size() > s_.size()) return false;
    return s_.compare(s_.size() - suffix.s_.size(), suffix.s_.size(), suffix.s_) == 0;
}

char String::charAt(unsigned int index) const { return index < s_.size() ? s_[index] : 0; }
void String::setCharAt(unsigned int index, char c) {
    if (index < s_.size()) s_[index] = c;
}
char& String::operator[](unsigned int index) {
    if (index >= s_.size()) {
        writeSink_ = 0;
        return writeSink_;
    }
    return s_[index];
}

int String::indexOf(char ch, unsigned int fromIndex) const {
    if (fromIndex >= s_.size()) return -1;
    size_t at = s_.find(ch, fromIndex);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}
int String::indexOf(const String& str, unsigned int fromIndex) const {
    if (fromIndex >= s_.size()) return -1;
    size_t at = s_.find(str.s_, fromIndex);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}
int String::lastIndexOf(char ch) const {
    size_t at = s_.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}
int String::lastIndexOf(const String& str) const {
    if (str.s_.size() > s_.size()) return -1;
    size_t at = s_.rfind(str.s_);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

String String::substring(unsigned int left, unsigned int right) const {
    if (left > right) std::swap(left, right);
    if (left >= s_.size()) return String();
    if (right > s_.size()) right = static_cast<unsigned int>(s_.size());
    return fromBytes(s_.substr(left, right - left));
}

void String::replace(char find, char replacement) { std::replace(s_.begin(), s_.end(), find, replacement); }
void String::replace(const String& find, const String& replacement) {
    if (find.s_.empty()) return;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t at = s_.find(find.s_, pos);
        if (at == std::string::npos) break;
        out.append(s_, pos, at - pos);
        out += replacement.s_;
        pos = at + find.s_.size();
    }
    out.append(s_, pos, std::string::npos);
    s_ = out;
}
void String::remove(unsigned int index) { remove(index, static_cast<unsigned int>(-1)); }
void String::remove(unsigned int index, unsigned int count) {
    if (index >= s_.size()) return;
    s_.erase(index, std::min<size_t>(count, s_.size() - index));
}
void String::toLowerCase() {
    for (char& c : s_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
void String::toUpperCase() {
    for (char& c : s_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
void String::trim() {
    size_t begin = 0, end = s_.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s_[begin]))) begin++;
    while (end > begin && std::isspace(static_cast<unsigned char>(s_[end - 1]))) end--;
    s_ = s_.substr(begin, end - begin);
}

long String::toInt() const { return std::atol(s_.c_str()); }

bool operator==(const String& a, const String& b) { return a.equals(b); }
bool operator==(const String& a, const char* b) { return a.equals(b); }
bool operator!=(const String& a, const String& b) { return !a.equals(b); }
bool operator!=(const String& a, const char* b) { return !a.equals(b); }
bool operator<(const String& a, const String& b) { return a.compareTo(b) < 0; }

String operator+(const String& a, const String& b) { String r(a); r.concat(b); return r; }
String operator+(const String& a, const char* b) { String r(a); r.concat(b); return r; }
String operator+(const char* a, const String& b) { String r(a); r.concat(b); return r; }
String operator+(const String& a, char b) { String r(a); r.concat(b); return r; }
String operator+(const String& a, int b) { String r(a); r.concat(b); return r; }
String operator+(const String& a, unsigned int b) { String r(a); r.concat(b); return r; }
String operator+(const String& a, long b) { String r(a); r.concat(b); return r; }
String operator+(const String& a, unsigned long b) { String r(a); r.concat(b); return r; }
