#include "launcher/worker_cancel.h"

#include <chrono>

#include "platform/fs.h"

void CancelGate::pass(const std::function<void()>& write) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!closed_) write();
}

bool CancelGate::close(const std::function<void()>& lastWrites) {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return false;
    closed_ = true;
    if (lastWrites) lastWrites();
    return true;
}

CancelWatch::CancelWatch(std::string cancelPath, std::function<void()> onCancel, int intervalMs)
    : thread_([this, path = std::move(cancelPath), onCancel = std::move(onCancel), intervalMs] {
          // Short sleeps, so that the destructor does not wait a whole interval.
          const auto step = std::chrono::milliseconds(intervalMs < 25 ? intervalMs : 25);
          auto next = std::chrono::steady_clock::now();
          while (!stop_) {
              if (std::chrono::steady_clock::now() >= next) {
                  if (pathExists(path)) {
                      onCancel();
                      return;
                  }
                  next += std::chrono::milliseconds(intervalMs);
              }
              std::this_thread::sleep_for(step);
          }
      }) {}

CancelWatch::~CancelWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}
