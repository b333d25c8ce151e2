// Open record: Explorer on the folder that holds the flash record, with the
// record selected when there is one yet.
#pragma once

#include <string>

// The arguments for explorer.exe: /select,"<record>" when the record
// exists, else the folder, quoted.
std::string explorerArgs(const std::string& recordPath, bool recordExists);
