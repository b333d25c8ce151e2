// The status sink: where a job's state and its one-line message for the
// operator go ("running", "Writing 37%"). In the worker it rewrites the
// status file; a run that no window follows passes one that drops
// everything. Calls never overlap: the tool runner serialises its readers'.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using StatusSink = std::function<void(const std::string& state, const std::string& message, int64_t code)>;
