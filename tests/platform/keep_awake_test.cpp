// The PC kept awake while a job runs: the thread's execution state asks the
// system to stay up for the object's life and lets go after it. Windows
// answers each SetThreadExecutionState with the state before it, which is
// how the test reads what KeepAwake set.
#ifdef _WIN32

#include "platform/keep_awake.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(KeepAwake, AsksTheSystemToStayUpWhileItLives) {
    {
        KeepAwake awake;
        EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED),
                  static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    }
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

#endif
