// The job log sink: writes one text followed by CR LF to the open job log in
// a single write, ignoring failures. Made by the worker pipeline, used by the
// tool runner and the tool provisioning.
#pragma once

#include <functional>
#include <string_view>

using LogSink = std::function<void(std::string_view line)>;
