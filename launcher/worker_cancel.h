// The window's cancel request, as the worker takes it: while the job runs a
// thread looks for Workspace::cancelPath every 250 ms; when the file is
// there the job ends as cancelled. Through the gate, the pipeline's status
// and log writes stop at that moment, so that the cancellation's own lines
// are the last ones.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Writes pass while the gate is open; close() runs its last writes and
// shuts it for good. The job's end and its cancellation both close it, and
// only the first counts: close() tells whether it was this one.
class CancelGate {
public:
    void pass(const std::function<void()>& write);
    bool close(const std::function<void()>& lastWrites = {});

private:
    std::mutex mu_;
    bool closed_ = false;
};

class CancelWatch {
public:
    // Calls onCancel once, on the watch's own thread, when cancelPath
    // appears; looks every interval.
    CancelWatch(std::string cancelPath, std::function<void()> onCancel, int intervalMs = 250);
    // Stops looking (and waits for a running onCancel).
    ~CancelWatch();
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
