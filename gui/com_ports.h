// Serial port names as port detection finds them: which registry values
// count, in which order they are listed, and what the port box keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sort key of a port name: the decimal number after "COM" (case
// ignored; leading blanks, a sign and trailing text allowed), 9999 when no
// number can be read or it does not fit a signed 64-bit value.
int64_t comNumber(const std::string& p);

// The port name that a SERIALCOMM value's data stands for: trimmed and upper
// case; empty when it is not a port (shorter than three characters or not
// beginning with "COM").
std::string portNameFromValue(const std::string& data);

// The names found, each once, in ascending order of comNumber; "COM3" alone
// when none was found.
std::vector<std::string> sortedPortList(const std::vector<std::string>& names);

// The port box's text after a detection: the text it held before when there
// was one, else the first port of the list.
std::string portTextAfterDetection(const std::string& before, const std::vector<std::string>& ports);

// What the registry scan does with the result of reading the value at one
// index: take the value, skip it (too long for its buffer) and read the next,
// or stop, at the end of the values or at an error that the next index would
// only repeat (the key deleted while it is read, access withdrawn).
enum class RegistryStep { Take, Skip, Stop };
RegistryStep registryStep(long result);
