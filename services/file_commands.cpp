// The whole-file commands: existence and size tests, creating, deleting, copying, renaming and moving
// files, patching or peeking one byte, and starting other files (programs or documents).
//
// Nothing here replaces an existing file: copies, renames and moves refuse an existing target, and a
// copy appears only once it is complete.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/program_files.h"
#include "services/file_family.h"
#include "vm/machine.h"

namespace services {
namespace {

namespace fs = std::filesystem;

bool isFile(const std::string &path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool anythingNamed(const std::string &path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// 8121 result, name: on disk or packed in a standalone game.
void fileExists(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const std::string path = readPath(m, textOperand(m, 1));
    m.pc += 2;
    result.i = isFile(path) ? 1 : 0;
}

// 8122 result, name: 0 when it does not exist; sizes beyond the integer range read as its largest.
void fileSize(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const std::string path = readPath(m, textOperand(m, 1));
    m.pc += 2;
    std::error_code error;
    const uintmax_t size = isFile(path) ? fs::file_size(path, error) : 0;
    result.i = error ? 0 : static_cast<int32_t>(std::min<uintmax_t>(size, std::numeric_limits<int32_t>::max()));
}

// 8021 name
void makeFile(vm::Machine &m) {
    const std::string path = diskPath(m, textOperand(m, 0));
    m.pc += 1;
    if (!platform::createNewFile(path))
        fileError(m, kMakeFileFailed);
}

// 8022 name
void deleteFile(vm::Machine &m) {
    const std::string path = diskPath(m, textOperand(m, 0));
    m.pc += 1;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status) || fs::is_directory(status) || !fs::remove(path, error))
        fileError(m, kDeleteFileFailed);
}

// 8023 source, target: never overwrites the target.
void copyFile(vm::Machine &m) {
    const std::string source = readPath(m, textOperand(m, 0));
    const std::string target = diskPath(m, textOperand(m, 1));
    m.pc += 2;
    if (!isFile(source))
        return fileError(m, kFileNotFound);
    if (!platform::copyToNewFile(source, target))
        fileError(m, kFileExists);
}

// 8024 and 8025 source, target: the same move, each with its own error when it fails.
template <int kFailure> void moveFile(vm::Machine &m) {
    const std::string source = diskPath(m, textOperand(m, 0));
    const std::string target = diskPath(m, textOperand(m, 1));
    m.pc += 2;
    if (anythingNamed(target))
        return fileError(m, kFileExists);
    if (!anythingNamed(source) || !platform::renameToNewName(source, target))
        fileError(m, kFailure);
}

// Opens an existing regular file for patching or peeking; nullptr when there is none.
std::FILE *openExisting(const std::string &path, const char *mode) {
    return isFile(path) ? std::fopen(path.c_str(), mode) : nullptr;
}

// 8026 name, position, value: one byte written in place never changes the file's size, so a failure
// leaves the file as it was.
void pokeFileByte(vm::Machine &m) {
    const std::string path = diskPath(m, textOperand(m, 0));
    const int32_t position = intOperand(m, 1);
    const int32_t value = intOperand(m, 2);
    m.pc += 3;
    if (!isFile(path))
        return fileError(m, kFileNotFound);
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error || position < 0 || static_cast<uintmax_t>(position) >= size)
        return;
    std::FILE *file = openExisting(path, "r+be");
    bool written = file && std::fseek(file, position, SEEK_SET) == 0 && std::fputc(value & 0xFF, file) != EOF;
    if (file)
        written = std::fclose(file) == 0 && written;
    if (!written)
        fileError(m, kWriteFailed);
}

// 8126 result, name, position: the byte as a signed value; 0 outside the file.
void peekFileByte(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const std::string path = readPath(m, textOperand(m, 1));
    const int32_t position = intOperand(m, 2);
    m.pc += 3;
    result.i = 0;
    std::FILE *file = openExisting(path, "rbe");
    if (!file)
        return fileError(m, kFileNotFound);
    if (position >= 0 && std::fseek(file, position, SEEK_SET) == 0) {
        const int byte = std::fgetc(file);
        if (byte != EOF)
            result.i = static_cast<int8_t>(static_cast<uint8_t>(byte));
    }
    std::fclose(file);
}

// The program to start: the mapped file when it exists or the name has a folder part, else the bare
// name, which the system looks up among its programs ("xdg-open", "notepad.exe").
std::string fileToStart(vm::Machine &m, const std::string &name) {
    const std::string path = diskPath(m, name);
    if (anythingNamed(path) || name.find_first_of("\\/:") != std::string::npos)
        return path;
    return name;
}

// 8033 file, parameters, folder; 8034 the same and x (not read), waiting for the started program.
template <bool kWait> void executeFile(vm::Machine &m) {
    const std::string file = fileToStart(m, textOperand(m, 0));
    const std::string parameters = textOperand(m, 1);
    const std::string folderName = textOperand(m, 2);
    m.pc += kWait ? 4 : 3;
    const std::string folder = folderName.empty() ? programFilesOf(m).currentFolder() : diskPath(m, folderName);
    if (kWait && m.platform)
        m.platform->minimiseWindow(true);
    const bool started = platform::openFile(file, parameters, folder, kWait);
    if (kWait && m.platform)
        m.platform->minimiseWindow(false);
    if (!started)
        fileError(m, kExecuteFailed);
}

constexpr vm::CommandEntry kWholeFileCommands[] = {
    {8121, &fileExists, "1 when a file exists on disk or in the game"},
    {8122, &fileSize, "size of a file in bytes"},
    {8021, &makeFile, "create a new empty file"},
    {8022, &deleteFile, "delete a file"},
    {8023, &copyFile, "copy a file to a new name"},
    {8024, &moveFile<kRenameFailed>, "rename a file"},
    {8025, &moveFile<kMoveFailed>, "move a file"},
    {8026, &pokeFileByte, "set one byte of a file"},
    {8126, &peekFileByte, "one byte of a file"},
    {8033, &executeFile<false>, "start a program or open a document"},
    {8034, &executeFile<true>, "start a program and wait until it ends"},
};

} // namespace

void registerWholeFileCommands(vm::Machine &m) {
    vm::registerCommands(m, kWholeFileCommands);
}

} // namespace services
