// The versions the flash record names for a job: the command-line tool, the
// board core and, for W5500 builds, the Ethernet library. Read through this
// one function, so that the record follows wherever the program keeps them.
#pragma once

#include <string>

#include "engine/job/job.h"

struct RecordVersions {
    std::string tool;     // the Arduino command-line tool
    std::string core;     // the board core the firmware was built with
    std::string library;  // the Ethernet library, W5500 builds only
};

// What the job's tools are, as installed: the tool's release as this program
// fetched it (tools/arduino-cli.version), the core and library as the tool
// installed them in the job's tool folders. Empty where none is known (a
// tool that was there before this program recorded its release, a core that
// is not installed). After a flash that got past the installs these are the
// pinned versions.
RecordVersions recordVersions(const FlashJob& job);
