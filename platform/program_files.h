// The file system as a running program sees it: Windows-style names ("..\data\Level1.txt",
// "C:\Games") mapped onto host paths (PathMapper) against the program's own current folder.
//
// Each machine has its own (the file commands keep it on the machine, vm::FamilySlots), so a
// program's "set dir" never moves another machine's files, nor the process's current directory.
// Every command that takes a file name from a program maps it through here; readers first ask a
// standalone game's packed media (vm::FamilyHost::mediaPath), which comes back here when the name
// is not packed.
#pragma once

#include <string>
#include <vector>

#include "platform/paths.h"

namespace platform {

class ProgramFiles {
  public:
    // Starts in `currentFolder` (a host path), by default the process's current directory.
    explicit ProgramFiles(std::string currentFolder = {});

    PathMapper &mapper() { return mapper_; }
    const PathMapper &mapper() const { return mapper_; }

    // The host path of a name a program gives; none for an empty name, which names no file (and
    // must never stand for the current folder, for a delete).
    std::string map(const std::string &name) const { return name.empty() ? name : mapper_.map(name, current_); }

    // The current folder as a host path.
    const std::string &currentFolder() const { return current_; }
    void setCurrentFolder(const std::string &hostFolder) { current_ = hostFolder; }
    // Makes the folder a program names current; false, and nothing changed, when it is no folder.
    bool enter(const std::string &name);
    // The current folder as the program writes paths ("C:\Games\Data").
    std::string currentProgramForm() const { return mapper_.programForm(current_); }

    // The drives whose folder exists, as "C:" and so on, in letter order.
    std::vector<std::string> existingDrives() const;

  private:
    PathMapper mapper_;
    std::string current_;
};

// The host path for a name a program gives: through the machine's program files when it has them,
// the name as given otherwise (a machine without the file commands, in a unit test).
inline std::string mapProgramPath(const ProgramFiles *files, const std::string &name) {
    return files ? files->map(name) : name;
}

} // namespace platform
