// tallybox-unit: the virtual Tally Box. The firmware is built once per board
// variant and network mode, as a board gets one build when it is flashed;
// this program reads --board and --lan and becomes that build
// (tallybox-unit-esp32-lan and the others, beside it), in the same process
// with the same arguments.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "options.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Result<vunit::UnitOptions> options = vunit::parseOptions(args);
    if (options.err) {
        std::fprintf(stderr, "tallybox-unit: %s\n", options.err.text().c_str());
        return 2;
    }
    if (options.value.help) {
        std::fputs(vunit::usageText().c_str(), stdout);
        return 0;
    }

    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "tallybox-unit: cannot tell where this program lies: %s\n", std::strerror(errno));
        return 2;
    }
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    std::string build = dir + "tallybox-unit-" + vunit::buildName(options.value);

    std::vector<char*> buildArgv(argv, argv + argc + 1);
    buildArgv[0] = build.data();
    ::execv(build.c_str(), buildArgv.data());
    std::fprintf(stderr, "tallybox-unit: cannot start %s: %s\n", build.c_str(), std::strerror(errno));
    return 2;
}
