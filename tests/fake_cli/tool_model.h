// The fake tool's model of what the real one does with its folders when
// FAKE_CLI_NET is "online" or "offline": the index update, core and library
// downloads and installs, and the compile's need for an installed core.
//
// As the real tool: it keeps archives in ARDUINO_DIRECTORIES_DOWNLOADS
// (packages/, libraries/), index files and installed cores in
// ARDUINO_DIRECTORIES_DATA, installed libraries in ARDUINO_DIRECTORIES_USER
// (libraries/). An install of something already installed says so and
// succeeds; otherwise it needs the item's entry in an index file of the data
// folder, and each archive either already in the downloads folder (used
// without a download) or fetched, which offline fails with the real tool's
// "no such host" error. Every command first fetches a missing main package
// or library index, as the real tool does when it starts; offline that is
// only a warning. Without the three folder variables it refuses to run, so a
// test can never touch a real profile.
#pragma once

#include <string>
#include <vector>

// Whether the model is on (FAKE_CLI_NET set).
bool modelEnabled();
// Runs the call; the tool's exit code.
int runModel(const std::vector<std::string>& args);
