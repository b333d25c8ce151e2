// Log-copying benchmark of the tool runner: runs one step through runCmd into
// a job log and reports the wall time and the process's peak memory. The same
// program started with "idle" reports the peak memory of a process that does
// nothing, the baseline the runner's memory is measured against.
//   runner_bench idle
//   runner_bench run TOOL LOG STATUS
// Prints "seconds S" and "cpu_seconds S" (run only) and "maxrss_kib N".
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "engine/toolchain/runner.h"
#include "launcher/job_files.h"
#include "platform/fs.h"

static long maxRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// User and system time of this process (the runner and its readers, not the
// tool).
static double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "idle") == 0) {
        std::printf("maxrss_kib %ld\n", maxRssKiB());
        return 0;
    }
    if (argc != 5 || std::strcmp(argv[1], "run") != 0) {
        std::fprintf(stderr, "usage: runner_bench idle | run TOOL LOG STATUS\n");
        return 2;
    }
    const std::string tool = argv[2], logPath = argv[3], statusPath = argv[4];
    OutFile logf;
    if (Error err = logf.openAppend(logPath, 0644)) {
        std::fprintf(stderr, "%s\n", err.text().c_str());
        return 1;
    }
    LogSink log = [&](std::string_view line) { (void)logf.write(std::string(line) + "\r\n"); };

    auto start = std::chrono::steady_clock::now();
    const ToolStep step{ToolStepKind::Compile, "Compiling firmware", {"compile"}};
    Error err = runCmd(logf, log, statusFileSink(statusPath), step, tool);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (err) {
        std::fprintf(stderr, "%s\n", err.text().c_str());
        return 1;
    }
    std::printf("seconds %.3f\ncpu_seconds %.3f\nmaxrss_kib %ld\n", took.count(), cpuSeconds(), maxRssKiB());
    return 0;
}
