// The help texts and the usage and compile error messages of the zorvane command.
#pragma once

#include <cstdio>
#include <string>

namespace app {

extern const char *const kVersion;

// Prints the help of a mode ("" = the overview) and returns exit code 0.
int printUsage(const std::string &mode, std::FILE *out = stdout);

// Prints a usage error of a mode ("" = none) with a pointer to its help; returns exit code 2.
int usageError(const std::string &mode, const std::string &message);

} // namespace app
