// The process's command-line arguments as UTF-8 texts, program name first.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> commandLineArgs(int argc, char** argv);
