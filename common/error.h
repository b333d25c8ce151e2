// Errors are values: an operation returns an Error, empty on success.
// A failed Error carries its text and, when it wraps another one, that
// cause, so "invalid relay pin: EOF" still knows it came from "EOF".
#pragma once

#include <memory>
#include <string>
#include <utility>

class Error {
public:
    Error() = default;  // success
    explicit Error(std::string text) : failed_(true), text_(std::move(text)) {}

    // "prefix" + cause's text, keeping the cause: the "%w" of the system's
    // error formats, as in wrap("invalid relay pin: ", err).
    static Error wrap(const std::string& prefix, const Error& cause);

    bool failed() const { return failed_; }
    explicit operator bool() const { return failed_; }
    const std::string& text() const { return text_; }
    // The wrapped error, or nullptr when this error wraps nothing.
    const Error* cause() const { return cause_.get(); }

private:
    bool failed_ = false;
    std::string text_;
    std::shared_ptr<const Error> cause_;
};

// A value together with the error of the operation that produced it. When
// err is set, value carries no meaning.
template <class T>
struct Result {
    T value{};
    Error err;
};
