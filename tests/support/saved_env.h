// An environment variable put back as it was when the object goes (a test
// may change it meanwhile with setEnv).
#pragma once

#include <cstdlib>
#include <string>
#include <utility>

#include "support/fake_cli.h"

class SavedEnv {
public:
    explicit SavedEnv(std::string name) : name_(std::move(name)) {
        const char* v = std::getenv(name_.c_str());
        had_ = v != nullptr;
        if (had_) value_ = v;
    }
    ~SavedEnv() { setEnv(name_, had_ ? value_ : ""); }
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;

private:
    std::string name_, value_;
    bool had_ = false;
};
