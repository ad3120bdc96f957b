// The file family's shared state on the machine and its place in the host's run: the program's
// files start in the host's start folder at every program start, and the slots and the search are
// closed at every start and when the program's resources are released.
#include "services/file_family.h"

#include <memory>

#include "platform/files.h"
#include "platform/program_files.h"
#include "services/services_families.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace services {

FileState::~FileState() {
    // Any slot files still open are closed when the machine drops the state.
    closeFiles(*this);
}

FileState &fileStateOf(vm::Machine &m) {
    // Created on first use; every later call returns the same object.
    if (FileState *state = m.families.get<FileState>())
        return *state;
    return m.families.put(std::make_unique<FileState>());
}

platform::ProgramFiles &programFilesOf(vm::Machine &m) {
    if (platform::ProgramFiles *files = m.families.get<platform::ProgramFiles>())
        return *files;
    return m.families.put(std::make_unique<platform::ProgramFiles>());
}

std::string diskPath(vm::Machine &m, const std::string &name) {
    return programFilesOf(m).map(name);
}

std::string readPath(vm::Machine &m, const std::string &name) {
    FileState &state = fileStateOf(m);
    // mediaPath is set only by attachProgramFiles; until then, reads map to disk like writes.
    return state.mediaPath ? state.mediaPath(name) : diskPath(m, name);
}

void closeFiles(FileState &state) {
    for (FileSlot &slot : state.slots) {
        if (slot.file)
            std::fclose(slot.file);
        // The slot is reset after closing, so a second closeFiles never closes the same FILE
        // twice.
        slot = FileSlot{};
    }
    state.search = DirectorySearch{};
}

std::string textOperand(const vm::Machine &m, int k) {
    return vm::text(*m.pc[k].cell);
}

int32_t intOperand(const vm::Machine &m, int k) {
    return m.pc[k].cell->i;
}

void fileError(vm::Machine &m, int code) {
    vm::raiseRecoverable(m, code);
}

bool searchEntries(const std::string &folder, std::vector<platform::DirectoryEntry> &entries) {
    if (!platform::listDirectory(folder, entries))
        return false;
    // "/" has no parent to list. "." then ".." go in front only when both lookups succeed;
    // otherwise neither is added.
    if (folder != "/") {
        platform::DirectoryEntry self, parent;
        const std::string up = folder + "/..";
        if (platform::directoryEntry(folder, ".", self) && platform::directoryEntry(up, "..", parent))
            entries.insert(entries.begin(), {self, parent});
    }
    return true;
}

FileSlot *openSlot(vm::Machine &m, int32_t number) {
    // Slot numbers are 1-based: numbers 1 to kSlotCount use slots[0] to slots[kSlotCount - 1].
    if (number < 1 || number > kSlotCount) {
        fileError(m, kSlotOutOfRange);
        return nullptr;
    }
    FileSlot &slot = fileStateOf(m).slots[static_cast<size_t>(number - 1)];
    if (!slot.file) {
        fileError(m, kSlotNotOpen);
        return nullptr;
    }
    return &slot;
}

void attachProgramFiles(vm::FamilyHost &host) {
    vm::Machine &m = host.machine();
    FileState &state = fileStateOf(m);
    // installFiles and installArrayFiles both call this, and the flag keeps the hook and mediaPath
    // from being set twice.
    if (state.attached)
        return;
    state.attached = true;
    // The lambda holds host by reference, so the host must outlive the machine's FileState.
    state.mediaPath = [&host](const std::string &name) { return host.mediaPath(name); };
    // Creates ProgramFiles now rather than at the first command.
    programFilesOf(m);
    // The host has made its start folder the process's current directory by then.
    m.runStartHooks.push_back([](vm::Machine &m) { programFilesOf(m).setCurrentFolder(platform::currentDirectory()); });
}

void installFiles(vm::FamilyHost &host) {
    vm::Machine &m = host.machine();
    registerDirectoryCommands(m);
    registerWholeFileCommands(m);
    registerSlotCommands(m);
    registerArchiveCommands(m);
    attachProgramFiles(host);
    // This hook is pushed after attachProgramFiles' one, so at each start the folder is reset
    // first, then the slots and search are closed.
    m.runStartHooks.push_back([](vm::Machine &m) { closeFiles(fileStateOf(m)); });
    host.hooks().releaseProgramResources.push_back([](vm::FamilyHost &h) { closeFiles(fileStateOf(h.machine())); });
}

} // namespace services
