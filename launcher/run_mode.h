// Which of the two run modes a command line asks for.
#pragma once

#include <string>
#include <vector>

struct RunMode {
    bool worker = false;     // --flash-worker <job file>
    std::string jobFile;     // the job file's path in worker mode
    bool prepareKit = false; // --prepare-kit [choice]
    std::string kitChoice;   // esp8266, esp32 or all (checked by the kit run)
};

// args holds the program name first. Worker mode needs at least two
// arguments after it, the first exactly "--flash-worker"; anything else is
// the front end, but for "--prepare-kit" first, with or without its choice,
// which fills the kit.
RunMode chooseRunMode(const std::vector<std::string>& args);
