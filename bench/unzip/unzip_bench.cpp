// Unpacking benchmark: unzipFile against `unzip -q` on the same archive of
// about 20 MB (an executable-like file, text files, random binaries, made
// here and zipped with Info-ZIP), for wall time and for peak memory above an
// idle process. Each unpack runs in a child process of its own. Prints its
// figures in the report's form (scripts/bench-report.sh): one run line per
// round for the time against unzip -q, and for the memory against its 8 MiB
// budget.
//   unzip_bench                    the whole benchmark
//   unzip_bench --unpack ZIP DEST  one unpack (child)
//   unzip_bench --idle             nothing (child, the memory baseline)
// With --hwm after the mode, a child prints its peak resident size (VmHWM,
// KiB) when done. It is read inside the child because the rusage of a forked
// child also counts the parent's pages from before the exec.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/toolchain/provision.h"
#include "platform/fs.h"

namespace {

constexpr double kMaxTimeRatio = 1.5;
constexpr long kMaxExtraKiB = 8 * 1024;
constexpr int kRounds = 5;

struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

std::string randomBytes(Rng& rng, size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; i += 8) {
        uint64_t v = rng.next();
        std::memcpy(&out[i], &v, std::min<size_t>(8, n - i));
    }
    return out;
}

std::string text(Rng& rng, size_t n) {
    static const char* words[] = {"board", "flash", "coin", "relay", "pulse", "network", "config", "upload",
                                  "sketch", "compile", "the", "a", "of", "and", "to", "index", "package",
                                  "library", "serial", "port", "module", "device", "setup", "value"};
    std::string out;
    while (out.size() < n) {
        out += words[rng.next() % (sizeof words / sizeof *words)];
        out += (rng.next() % 12 == 0) ? "\n" : " ";
    }
    out.resize(n);
    return out;
}

// Roughly what a Go executable looks like to deflate: code-ish runs with
// variation, tables of small numbers, some incompressible data.
std::string executableLike(Rng& rng, size_t n) {
    std::string out;
    out.reserve(n);
    while (out.size() < n) {
        switch (rng.next() % 4) {
        case 0: out += randomBytes(rng, 4096); break;
        case 1: {
            std::string block = randomBytes(rng, 64);
            for (int i = 0; i < 64; ++i) {
                block[rng.next() % 64] = static_cast<char>(rng.next());
                out += block;
            }
            break;
        }
        case 2:
            for (int i = 0; i < 1024; ++i) out += static_cast<char>(rng.next() % 16);
            break;
        default: out += text(rng, 2048); break;
        }
    }
    out.resize(n);
    return out;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs argv in a child; returns its wall time.
double runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double wall = seconds(std::chrono::steady_clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
        std::exit(2);
    }
    return wall;
}

void sh(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "command failed: %s\n", cmd.c_str());
        std::exit(2);
    }
}

void makeArchive(const std::string& dir, const std::string& zip) {
    Rng rng;
    std::string src = dir + "/src";
    (void)makeDirs(src + "/docs", 0755);
    (void)makeDirs(src + "/lib", 0755);
    (void)writeFile(src + "/arduino-cli.exe", executableLike(rng, 24 << 20), 0666);
    (void)writeFile(src + "/LICENSE.txt", text(rng, 35 << 10), 0666);
    for (int i = 0; i < 150; ++i)
        (void)writeFile(src + "/docs/page" + std::to_string(i) + ".txt", text(rng, 4096 + rng.next() % (60 << 10)),
                        0666);
    for (int i = 0; i < 14; ++i)
        (void)writeFile(src + "/lib/blob" + std::to_string(i) + ".bin",
                        randomBytes(rng, (100 << 10) + rng.next() % (500 << 10)), 0666);
    sh("cd '" + src + "' && zip -q -r -X '" + zip + "' .");
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

int child(int argc, char** argv) {
    bool hwm = argc > 2 && std::strcmp(argv[2], "--hwm") == 0;
    int rest = hwm ? 3 : 2;
    int rc = 0;
    if (std::strcmp(argv[1], "--unpack") == 0) {
        if (argc - rest != 2) return 2;
        Error err = unzipFile(argv[rest], argv[rest + 1], [](std::string_view) {});
        if (err) std::fprintf(stderr, "%s\n", err.text().c_str());
        rc = err ? 1 : 0;
    }
    if (hwm) std::printf("%ld\n", peakResidentKiB());
    return rc;
}

// Peak resident KiB of a child run with --hwm.
long childPeakKiB(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    long kib = -1;
    if (!p || std::fscanf(p, "%ld", &kib) != 1 || pclose(p) != 0) {
        std::fprintf(stderr, "command failed: %s\n", cmd.c_str());
        std::exit(2);
    }
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--idle") == 0 || std::strcmp(argv[1], "--unpack") == 0))
        return child(argc, argv);

    char tmpl[] = "/tmp/tally-unzip-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    std::string dir = tmpl;
    std::string zip = dir + "/bench.zip";
    std::string self = selfExePath().value;
    makeArchive(dir, zip);
    Result<std::string> bytes = readFile(zip);

    std::string ours = dir + "/ours", theirs = dir + "/unzip";
    std::vector<std::string> oursCmd = {self, "--unpack", zip, ours};
    std::vector<std::string> theirsCmd = {"unzip", "-q", "-o", zip, "-d", theirs};
    std::vector<std::pair<double, double>> times;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms the caches
        sh("rm -rf '" + ours + "' '" + theirs + "'");
        double t = runChild(theirsCmd);
        double o = runChild(oursCmd);
        if (round > 0) times.emplace_back(o, t);
    }
    sh("diff -r '" + ours + "' '" + theirs + "'");

    std::vector<long> extras;
    for (int round = 0; round < kRounds; ++round) {
        long idleKiB = childPeakKiB("'" + self + "' --idle --hwm");
        sh("rm -rf '" + ours + "'");
        long unpackKiB = childPeakKiB("'" + self + "' --unpack --hwm '" + zip + "' '" + ours + "'");
        extras.push_back(unpackKiB - idleKiB);
    }
    sh("rm -rf '" + dir + "'");

    std::printf("name unzip time: unzipFile / unzip -q, %.0f MB archive\nunit s\nlimit %.2f\n",
                bytes.value.size() / 1e6, kMaxTimeRatio);
    for (auto [o, t] : times) std::printf("run %.3f %.3f\n", o, t);
    std::printf("name unzip memory: peak above an idle process / budget\nunit KiB\nlimit 1\n");
    for (long extra : extras) std::printf("run %ld %ld\n", extra, kMaxExtraKiB);
    return 0;
}
