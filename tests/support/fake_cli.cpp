#include "support/fake_cli.h"

#include <cstdlib>

#include "common/path.h"
#include "platform/fs.h"
#ifdef _WIN32
#include "platform/win_text.h"
#endif

std::string fakeCliPath() {
    Result<std::string> self = selfExePath();
#ifdef _WIN32
    return joinPath({parentPath(self.value), "arduino-cli.exe"});
#else
    return joinPath({parentPath(self.value), "arduino-cli"});
#endif
}

void setEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
    // As UTF-16: a value with letters outside the ANSI code page arrives whole.
    _wputenv_s(widen(name).c_str(), widen(value).c_str());
#else
    // On Windows _wputenv_s deletes a variable given an empty value; setenv would keep it, empty.
    if (value.empty())
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
#endif
}

FakeCliSetup::FakeCliSetup(const std::string& dir, const std::string& script)
    : argsPath_(joinPath({dir, "fake_cli_args.txt"})) {
    std::string scriptPath = joinPath({dir, "fake_cli_script.txt"});
    (void)writeFile(scriptPath, script, 0644);
    (void)writeFile(argsPath_, "", 0644);
    setEnv("FAKE_CLI_SCRIPT", scriptPath);
    setEnv("FAKE_CLI_ARGS", argsPath_);
}

FakeCliSetup::~FakeCliSetup() {
    setEnv("FAKE_CLI_SCRIPT", "");
    setEnv("FAKE_CLI_ARGS", "");
}

std::vector<std::vector<std::string>> recordedCalls(const std::string& path) {
    std::vector<std::vector<std::string>> out;
    std::string text = readFile(path).value;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // A last line without a newline still counts.
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // "== call", "version", "== call" gives {{"version"}, {}}; lines before the first marker
        // are dropped.
        if (line == "== call")
            out.emplace_back();
        else if (!out.empty())
            out.back().push_back(line);
    }
    return out;
}

std::vector<std::vector<std::string>> FakeCliSetup::calls() const { return recordedCalls(argsPath_); }
