// Finding and driving the fake command-line tool (tests/fake_cli) from tests:
// it is built next to the test executable, and reads its script and the
// file it records its arguments in from environment variables.
#pragma once

#include <string>
#include <vector>

// Full path of the fake tool beside the running test executable.
std::string fakeCliPath();

// Sets or replaces a variable of this process's environment, which children
// inherit.
void setEnv(const std::string& name, const std::string& value);

// The calls a record of the fake tool holds (FAKE_CLI_ARGS, FAKE_CLI_ENV):
// the lines after each "== call", in order.
std::vector<std::vector<std::string>> recordedCalls(const std::string& path);

// Points the fake tool at a script file and an argument record in dir:
// writes the script, empties the record, sets FAKE_CLI_SCRIPT and
// FAKE_CLI_ARGS. Unsets both when the object goes.
class FakeCliSetup {
public:
    FakeCliSetup(const std::string& dir, const std::string& script);
    ~FakeCliSetup();
    FakeCliSetup(const FakeCliSetup&) = delete;
    FakeCliSetup& operator=(const FakeCliSetup&) = delete;

    // The argument lists of the calls recorded so far, in order.
    std::vector<std::vector<std::string>> calls() const;

private:
    std::string argsPath_;
};
