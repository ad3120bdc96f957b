// Starting other programs: with their output captured and a time limit (tests start the zorvane
// command this way), and as a program's own commands start files, the way the system's "open" verb does.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
    int exitCode = -1; // -1 when it could not start or was killed
    std::string out;   // what it wrote to stdout
    std::string err;   // what it wrote to stderr
};

// Runs `arguments[0]` with the arguments, in `workingFolder` when given, with extra "NAME=value"
// environment entries; kills it after `timeoutSeconds`.
ProcessResult runProcess(const std::vector<std::string> &arguments, const std::string &workingFolder = {},
                         const std::vector<std::string> &environment = {}, int timeoutSeconds = 60);

// Starts a file as the "open" verb does: a program (an executable file) runs with the parameters,
// any other file goes to the desktop's opener (xdg-open). `file` is a host path, or a bare name
// looked up in $PATH. Runs in `workingFolder` when given. With `wait`, returns when the started
// process has ended; without, the process runs on by itself (nothing is left to reap). False when
// nothing could be started.
bool openFile(const std::string &file, const std::string &parameters, const std::string &workingFolder, bool wait);

// A command line split into arguments as Windows programs split theirs: blanks separate arguments,
// double quotes keep blanks inside one, and a backslash before a quote makes it a plain quote.
std::vector<std::string> splitCommandLine(const std::string &line);

} // namespace platform
