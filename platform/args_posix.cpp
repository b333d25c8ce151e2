/*
 * Copies the argc texts of argv, their bytes unconverted.
 */
#include "platform/args.h"

std::vector<std::string> commandLineArgs(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
