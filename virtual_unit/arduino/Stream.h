// Host stand-in for the Arduino core's Stream: a Print that can also be read.
#pragma once

#include "Print.h"

class Stream : public Print {
public:
    virtual int available() = 0;
    virtual int read() = 0;
    virtual int peek() = 0;
    void setTimeout(unsigned long timeout) { timeout_ = timeout; }
    unsigned long getTimeout() const { return timeout_; }

protected:
    unsigned long timeout_ = 1000;
};
