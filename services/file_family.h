// The file and folder commands: what their command tables share on a machine.
//
// Four tables make the family: the directory commands (current folder, search, listings, folders),
// the whole-file commands (create, delete, copy, rename, move, byte patches, running files), the 32
// file slots, and the archive blocks written into and read from slots. They share the program's
// view of the file system (platform::ProgramFiles: its current folder and the name mapping), the
// slots and the search, all kept on the machine and reset at every program start.
//
// Errors: every failure of these commands is recoverable (a standalone run ignores it) except a
// folder that cannot be entered (8003).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/directory_listing.h"

namespace platform {
class ProgramFiles;
}

namespace vm {
struct Machine;
class FamilyHost;
} // namespace vm

namespace services {

constexpr int kFileNotFound = 105;
constexpr int kFileExists = 106; // also: a copy failed
constexpr int kSearchNothingListed = 8001;
constexpr int kSearchPassedEnd = 8002;
constexpr int kFolderNotEntered = 8003;
constexpr int kMakeFileFailed = 8021;
constexpr int kDeleteFileFailed = 8022;
constexpr int kRenameFailed = 8024;
constexpr int kMoveFailed = 8025;
constexpr int kMakeFolderFailed = 8101;
constexpr int kFolderMissing = 8102;
constexpr int kExecuteFailed = 8103;
constexpr int kOpenToReadFailed = 8201;
constexpr int kOpenToWriteFailed = 8202;
constexpr int kSlotAlreadyOpen = 8203;
constexpr int kSlotNotOpen = 8204;
constexpr int kReadFailed = 8211;
constexpr int kWriteFailed = 8212;
constexpr int kSlotOutOfRange = 8213;

constexpr int kSlotCount = 32;

struct FileSlot {
    std::FILE *file = nullptr;
    bool atEnd = false; // a read found no more bytes; cleared by opening and closing
};

// The one directory search: the entries of the folder that was current when it started.
struct DirectorySearch {
    bool open = false;
    std::vector<platform::DirectoryEntry> entries;
    size_t position = 0; // entries.size() once the search has passed its last entry
    bool passed() const { return position >= entries.size(); }
    // The entry names, types and times refer to: the current one, or the last after the end.
    const platform::DirectoryEntry *shown() const {
        return entries.empty() ? nullptr : &entries[passed() ? entries.size() - 1 : position];
    }
};

struct FileState {
    FileState() = default;
    FileState(const FileState &) = delete;
    FileState &operator=(const FileState &) = delete;
    ~FileState(); // closes the slots still open

    std::array<FileSlot, kSlotCount> slots;
    DirectorySearch search;
    // The host file to read for a name: a standalone game's packed file first, else the mapped name.
    std::function<std::string(const std::string &)> mediaPath;
    bool attached = false; // attachProgramFiles has run
};

// The family's state and the program's files on the machine, made on first use.
FileState &fileStateOf(vm::Machine &m);
platform::ProgramFiles &programFilesOf(vm::Machine &m);

// The host path of a name the program gives, for commands that write, delete or look at the disk.
std::string diskPath(vm::Machine &m, const std::string &name);
// The host path for commands that only read the file: a packed media file first.
std::string readPath(vm::Machine &m, const std::string &name);

// Gives the machine the program's files, started in the host's start folder at every program start,
// and the host's media look-up for readPath(); the families that name files call it (once is enough).
void attachProgramFiles(vm::FamilyHost &host);

// Closes every slot and the search (shutdown and every program start).
void closeFiles(FileState &state);

// Operands: the text and the integer of operand k.
std::string textOperand(const vm::Machine &m, int k);
int32_t intOperand(const vm::Machine &m, int k);

// Raises the recoverable error `code` (what every failing file command does).
void fileError(vm::Machine &m, int code);

// The entries a search of `folder` lists: "." and ".." first (as every folder but the root lists
// them), then the folder's entries. False when the folder cannot be listed.
bool searchEntries(const std::string &folder, std::vector<platform::DirectoryEntry> &entries);

// Checks a slot number and that the slot is open, raising 8213 or 8204; the slot, or nullptr.
FileSlot *openSlot(vm::Machine &m, int32_t number);

void registerDirectoryCommands(vm::Machine &m);
void registerWholeFileCommands(vm::Machine &m);
void registerSlotCommands(vm::Machine &m);
void registerArchiveCommands(vm::Machine &m);

} // namespace services
