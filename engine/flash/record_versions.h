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

// The core and library as installed in the job's tool folders (the layout
// the tool installs them in), empty where none or more than one is. The
// tool's own version is not kept anywhere yet: empty.
RecordVersions recordVersions(const FlashJob& job);
