// The real upload tools' output kept in tests/fixtures/tool-output (its
// README says what made each file), and what the job log makes of it.
#pragma once

#include <string>

#include "platform/fs.h"
#include "support/source_path.h"

// Path of a file in tests/fixtures/tool-output, as this process sees it.
inline std::string toolOutputPath(const std::string& name) {
    return sourcePath("tests/fixtures/tool-output/" + name);
}

inline std::string toolOutput(const std::string& name) { return readFile(toolOutputPath(name)).value; }

// A whole upload from tests/fixtures/tool-output/connect: what esptool
// printed on each stream, and the exit code of the process that printed it.
struct ConnectTranscript {
    std::string name;  // "v5.0.0-breaks-TERM"
    std::string out, err;
    int exitCode = -1;
};

inline ConnectTranscript connectTranscript(const std::string& name) {
    ConnectTranscript t;
    t.name = name;
    t.out = toolOutput("connect/" + name + ".stdout");
    t.err = toolOutput("connect/" + name + ".stderr");
    const std::string rc = toolOutput("connect/" + name + ".rc");
    if (!rc.empty()) t.exitCode = std::stoi(rc);
    return t;
}

// The bytes as the job log holds them: cut at LF, one CR before each LF
// dropped, every line (the rest after the last LF too) ended with CR LF.
inline std::string asLogLines(const std::string& bytes) {
    std::string out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        size_t end = lf == std::string::npos ? bytes.size() : lf;
        size_t len = end - pos;
        if (lf != std::string::npos && len > 0 && bytes[end - 1] == '\r') --len;
        out += bytes.substr(pos, len) + "\r\n";
        pos = lf == std::string::npos ? bytes.size() : lf + 1;
    }
    return out;
}
