#include "platform/process.h"

std::string quoteWindowsArg(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // 2n backslashes give n, and one more escapes the quotation mark.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Before the closing quotation mark backslashes must be doubled too.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string windowsCommandLine(const std::string& exe, const std::vector<std::string>& args) {
    std::string line = quoteWindowsArg(exe);
    for (const std::string& a : args) {
        line += ' ';
        line += quoteWindowsArg(a);
    }
    return line;
}
