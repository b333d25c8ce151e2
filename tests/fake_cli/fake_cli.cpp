// A stand-in for the Arduino command-line tool in tests and benchmarks.
//
// Every call appends to the file named by FAKE_CLI_ARGS (when set) a line
// "== call" and then each argument it received, one per line, as received.
//
// What it then does comes from the script file named by FAKE_CLI_SCRIPT.
// The script holds sections; a section starts with a line "[words]" and
// applies when its words equal the first arguments of the call ("[compile]",
// "[core install]"), and a word "@N" when the call is an upload at N baud
// ("[upload @115200]", fake_upload.h); "[*]" applies to any call. The first section that
// applies is run; with no script or no such section the tool exits with 0.
// Lines of a section, one action each (TEXT takes \n \r \t \\ and \xHH):
//   out TEXT            TEXT and LF on standard output, in one write
//   err TEXT            the same on standard error
//   rawout TEXT         TEXT alone (no LF) on standard output
//   rawerr TEXT         the same on standard error
//   fill out|err N C    N bytes of the character C, no LF, in 64 KiB writes
//   flood out|err|both BYTES LEN [block]
//                       BYTES bytes of lines of LEN bytes (LF included),
//                       one write per line like a tool that flushes every
//                       line, or in 64 KiB writes with "block"; "both"
//                       alternates the streams line by line. Each line is
//                       'o' or 'e', then '.' up to its LF.
//   replay out|err [pause MS|gate] FILE
//                       the bytes of FILE (real tool output kept as test
//                       data) as they are: in one write; or piece by piece,
//                       each piece ending after a CR (the last one at the
//                       end of the file), with "pause" sleeping MS between
//                       pieces, with "gate" waiting after the k-th piece
//                       that holds a "%" until the file named by
//                       FAKE_CLI_WATCH holds "[k]" (after 20 s it gives up
//                       and exits with 99). A missing FILE exits with 123.
//   sleep MS            pause
//   waitfor TEXT        wait until the file named by FAKE_CLI_WATCH holds
//                       TEXT; after 20 s give up and exit with 99
//   pid                 append its process id, in decimal, and LF to the file
//                       named by FAKE_CLI_PID (so that a test can kill it)
//   grandchild          start a copy of itself with the one argument
//                       "grandchild" on the same output streams, not waited
//                       for, as the real tool starts the uploader
//                       (fake_spawn.h); exit 124 when it cannot
//   exit CODE           end with this code (a 32-bit value on Windows)
//   images [partial]    write the compile's firmware images now, or only
//                       part of them (fake_images.h)
//   once FILE           the rest of the section only on the first call that
//                       gets here (it creates FILE); a later call goes on as
//                       if no section had applied (the model, or exit 0): a
//                       failure that happens once, as a virus scanner's lock
//   images unexported   a compile that built its images but did not copy
//                       them into its --output-dir
// Empty lines and lines starting with '#' are skipped. Firmware images of
// compile and upload: fake_images.h. FAKE_CLI_TIMES, when set, names a file
// that each call that ends by itself appends "START END" to, in microseconds
// of the system clock (so that a benchmark can take the tool's time off).
//
// When FAKE_CLI_ENV is set, every call also appends "== call" and the
// variables it was given ("NAME=value", one a line, in UTF-8): those named,
// comma-separated, in FAKE_CLI_ENV_NAMES, else the ARDUINO_DIRECTORIES_* ones.
// When FAKE_CLI_NET is set and no section applies, the call does what the
// real tool does with its folders (tool_model.h), online or offline.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include "fake_images.h"
#include "fake_net.h"
#include "fake_spawn.h"
#include "fake_upload.h"
#include "platform/fs.h"
#include "tool_model.h"

namespace {

#ifdef _WIN32
void writeStream(int stream, const char* data, size_t n) {
    HANDLE h = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    while (n > 0) {
        DWORD done = 0;
        if (!WriteFile(h, data, static_cast<DWORD>(n), &done, nullptr)) std::exit(120);
        data += done;
        n -= done;
    }
}

// The arguments exactly as the standard rules take them apart, in UTF-8.
std::vector<std::string> arguments(int, char**) {
    int n = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> out;
    for (int i = 1; i < n; ++i) {
        std::wstring w = wargv[i];
        int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
        std::string s(len, '\0');
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), len, nullptr, nullptr);
        out.push_back(s);
    }
    LocalFree(wargv);
    return out;
}
#else
void writeStream(int stream, const char* data, size_t n) {
    while (n > 0) {
        ssize_t done = ::write(stream, data, n);
        if (done < 0) std::exit(120);
        data += done;
        n -= static_cast<size_t>(done);
    }
}

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }
#endif

void writeStream(int stream, const std::string& s) { writeStream(stream, s.data(), s.size()); }

int streamOf(const std::string& name) { return name == "err" ? 2 : 1; }

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x':
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        default: out += c;
        }
    }
    return out;
}

void fill(int stream, uint64_t n, char c) {
    std::string block(64 * 1024, c);
    while (n > 0) {
        size_t k = n < block.size() ? static_cast<size_t>(n) : block.size();
        writeStream(stream, block.data(), k);
        n -= k;
    }
}

void flood(const std::string& which, uint64_t bytes, size_t len, bool block) {
    if (len < 2) len = 2;
    std::string out(len, '.'), err(len, '.');
    out[0] = 'o';
    err[0] = 'e';
    out[len - 1] = err[len - 1] = '\n';
    if (block) {
        int stream = streamOf(which);
        std::string chunk;
        while (chunk.size() + len <= 64 * 1024) chunk += stream == 2 ? err : out;
        for (; bytes >= chunk.size(); bytes -= chunk.size()) writeStream(stream, chunk);
        for (; bytes >= len; bytes -= len) writeStream(stream, stream == 2 ? err : out);
        return;
    }
    bool toErr = which == "err";
    for (; bytes >= len; bytes -= len) {
        writeStream(toErr ? 2 : 1, toErr ? err : out);
        if (which == "both") toErr = !toErr;
    }
}

// Waits until the watched file holds want; false after 20 s.
bool waitForWatched(const std::string& want) {
    const char* watched = std::getenv("FAKE_CLI_WATCH");
    for (int waited = 0; watched && readFile(watched).value.find(want) == std::string::npos; waited += 10) {
        if (waited >= 20000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The replay action; true when it ends the tool with code.
bool replay(std::istringstream& in, int& code) {
    std::string which, rest;
    in >> which;
    std::getline(in >> std::ws, rest);
    int pauseMs = -1;
    bool gate = false;
    std::istringstream mode(rest);
    std::string word;
    mode >> word;
    if (word == "pause" && mode >> pauseMs) {
        std::getline(mode >> std::ws, rest);
    } else if (word == "gate") {
        gate = true;
        std::getline(mode >> std::ws, rest);
    }
    const std::string& file = rest;
    Result<std::string> bytes = readFile(file);
    if (bytes.err) {
        code = 123;
        return true;
    }
    const int stream = streamOf(which);
    if (pauseMs < 0 && !gate) {
        writeStream(stream, bytes.value);
        return false;
    }
    const std::string& all = bytes.value;
    int gates = 0;
    for (size_t at = 0; at < all.size();) {
        size_t cr = all.find('\r', at);
        size_t end = cr == std::string::npos ? all.size() : cr + 1;
        std::string piece = all.substr(at, end - at);
        writeStream(stream, piece);
        at = end;
        if (gate && piece.find('%') != std::string::npos &&
            !waitForWatched("[" + std::to_string(++gates) + "]")) {
            code = 99;
            return true;
        }
        if (pauseMs > 0 && at < all.size()) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return false;
}

bool sectionApplies(const std::string& key, const std::vector<std::string>& args) {
    if (key == "*") return true;
    std::istringstream words(key);
    std::string w;
    size_t i = 0;
    while (words >> w) {
        if (w[0] == '@') {  // "@115200": the upload's speed (fake_upload.h)
            if (uploadSpeed(args) != std::atoi(w.c_str() + 1)) return false;
            continue;
        }
        if (i >= args.size() || args[i] != w) return false;
        ++i;
    }
    return i > 0;
}

// Runs one script line; true when it ends the tool with code.
bool runAction(const std::string& line, int& code) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::string rest;
    size_t sp = line.find(' ');
    if (sp != std::string::npos) rest = line.substr(sp + 1);
    if (verb == "out" || verb == "err") {
        writeStream(streamOf(verb), unescape(rest) + "\n");
    } else if (verb == "rawout" || verb == "rawerr") {
        writeStream(streamOf(verb.substr(3)), unescape(rest));
    } else if (verb == "fill") {
        std::string which, c;
        uint64_t n = 0;
        in >> which >> n >> c;
        fill(streamOf(which), n, c.empty() ? 'x' : c[0]);
    } else if (verb == "flood") {
        std::string which, mode;
        uint64_t bytes = 0;
        size_t len = 0;
        in >> which >> bytes >> len >> mode;
        flood(which, bytes, len, mode == "block");
    } else if (verb == "sleep") {
        int ms = 0;
        in >> ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (verb == "replay") {
        return replay(in, code);
    } else if (verb == "waitfor") {
        if (!waitForWatched(unescape(rest))) {
            code = 99;
            return true;
        }
    } else if (verb == "pid") {
        const char* file = std::getenv("FAKE_CLI_PID");
#ifdef _WIN32
        unsigned long id = GetCurrentProcessId();
#else
        unsigned long id = static_cast<unsigned long>(getpid());
#endif
        OutFile f;
        if (file && *file && !f.openAppend(file, 0644)) (void)f.write(std::to_string(id) + "\n");
    } else if (verb == "grandchild") {
        if (!startGrandchild()) {
            code = 124;
            return true;
        }
    } else if (verb == "exit") {
        unsigned long long value = 0;
        in >> value;
        code = static_cast<int>(static_cast<uint32_t>(value));
        return true;
    }
    return false;
}

}  // namespace

static int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int main(int argc, char** argv) {
    const int64_t started = nowMicros();
    std::vector<std::string> args = arguments(argc, argv);
    bool imagesWritten = false;
    auto end = [&](int code) {
        code = finishCall(args, code, imagesWritten);
        if (const char* times = std::getenv("FAKE_CLI_TIMES"); times && *times) {
            OutFile f;
            if (!f.openAppend(times, 0644))
                (void)f.write(std::to_string(started) + " " + std::to_string(nowMicros()) + "\n");
        }
        return code;
    };

    if (const char* record = std::getenv("FAKE_CLI_ARGS"); record && *record) {
        std::string text = "== call\n";
        for (const std::string& a : args) text += a + "\n";
        OutFile f;
        if (f.openAppend(record, 0644) || f.write(text)) return 121;
    }

    if (const std::string record = envText("FAKE_CLI_ENV"); !record.empty()) {
        std::string names = envText("FAKE_CLI_ENV_NAMES");
        if (names.empty()) names = "ARDUINO_DIRECTORIES_DATA,ARDUINO_DIRECTORIES_USER,ARDUINO_DIRECTORIES_DOWNLOADS";
        std::string text = "== call\n";
        names += ",";
        for (size_t at = 0, comma; (comma = names.find(',', at)) != std::string::npos; at = comma + 1) {
            const std::string name = names.substr(at, comma - at);
            if (const std::string v = envText(name.c_str()); !v.empty()) text += name + "=" + v + "\n";
        }
        OutFile f;
        if (f.openAppend(record, 0644) || f.write(text)) return 121;
    }

    const char* scriptPath = std::getenv("FAKE_CLI_SCRIPT");
    std::string scriptText;
    if (scriptPath && *scriptPath) {
        Result<std::string> text = readFile(scriptPath);
        if (text.err) return 122;
        scriptText = text.value;
    }
    std::istringstream script(scriptText);

    std::string line;
    bool inSection = false, ran = false;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (ran) break;
            size_t close = line.find(']');
            inSection = sectionApplies(line.substr(1, close == std::string::npos ? std::string::npos : close - 1), args);
            ran = inSection;
            continue;
        }
        if (!inSection) continue;
        if (line == "images" || line == "images partial" || line == "images unexported") {
            writeCompileImages(args, line == "images"           ? Export::Whole
                                     : line == "images partial" ? Export::Partial
                                                                : Export::None);
            imagesWritten = true;
            continue;
        }
        if (line.rfind("once ", 0) == 0) {
            const std::string marker = line.substr(5);
            if (pathExists(marker)) {
                ran = false;
                break;
            }
            (void)writeFile(marker, "", 0644);
            continue;
        }
        int code = 0;
        if (runAction(line, code)) return end(code);
    }
    if (!ran && modelEnabled()) return end(runModel(args));
    return end(0);
}
