// How a development run names the place and the cause of its end, in the form editors and terminals
// know: "game.qxa:12: error 102: Array index out of bounds".
#pragma once

#include <string>

namespace vm {
struct Machine;
}

namespace host {

// The program a run reports about: the path the user gave and how many lines its own file has
// (later line numbers belong to included files; 0 when the source is not at hand, as for an image).
struct ProgramName {
    std::string path;
    int mainLines = 0;
};

// "game.qxa:12" for a line of the main source, "game.qxa: line 57" for any other line.
std::string placeOf(const ProgramName &program, int line);
// The runtime error the machine ended with: its place, "error" or "warning", the code and its text.
std::string runtimeErrorReport(const vm::Machine &m, const ProgramName &program);
// A command the program reached that this version has no handler for, named from the vocabulary
// of the installation in `installFolder`.
std::string unavailableCommandReport(int code, int line, const ProgramName &program, const std::string &installFolder);
// The window title for a program file: its name without the folders.
std::string fileNameOf(const std::string &path);

} // namespace host
