/*
 * Runs a task on a detached thread and turns a refused thread start into an Error.
 */
#include "common/background_task.h"

#include <system_error>
#include <thread>

Error startBackgroundTask(std::function<void()> task) {
    try {
        // An exception that escapes the task ends the whole process, because this catch covers the
        // start alone.
        std::thread(std::move(task)).detach();
    } catch (const std::system_error& e) {
        return Error(std::string("cannot start a thread: ") + e.what());
    }
    return Error();
}
