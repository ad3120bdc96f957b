/*
 * Maps program names to host paths against a current folder. That folder starts at the given one
 * or at the process's current directory, and it changes only through setCurrentFolder or a
 * successful enter.
 */
#include "platform/program_files.h"

#include <sys/stat.h> // stat: is a mapped name a folder

#include <utility>

#include "platform/files.h"

namespace platform {
namespace {

bool isFolder(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

ProgramFiles::ProgramFiles(std::string currentFolder)
    : current_(currentFolder.empty() ? currentDirectory() : std::move(currentFolder)) {}

bool ProgramFiles::enter(const std::string &name) {
    if (name.empty())
        return false;
    const std::string folder = map(name);
    // The mapped name must be an existing folder (stat follows links) before it becomes current.
    if (!isFolder(folder))
        return false;
    current_ = folder;
    return true;
}

std::vector<std::string> ProgramFiles::existingDrives() const {
    std::vector<std::string> names;
    // Drives come in the mapper's order, and only those whose mapped folder exists are kept.
    for (char letter : mapper_.drives())
        if (isFolder(mapper_.driveFolder(letter)))
            names.push_back(std::string(1, letter) + ":");
    return names;
}

} // namespace platform
