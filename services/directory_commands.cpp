// The directory commands: the program's current folder, the one-entry-at-a-time directory search,
// printed and list-form listings of the current folder and of the drives, and making and deleting
// folders.
#include <filesystem>
#include <string>

#include "platform/program_files.h"
#include "services/file_family.h"
#include "services/query_list.h"
#include "vm/machine.h"

namespace services {
namespace {

namespace fs = std::filesystem;

// Prints one line through the print engine: a print that ends its line, with wrap on.
void printLine(vm::Machine &m, const std::string &line) {
    // Without a console nothing is printed, and no error is raised.
    if (m.console)
        m.console->print(line, false, false, true);
}

std::string listedName(const platform::DirectoryEntry &entry, bool marked) {
    // Only showDirectory asks for the marker; listFiles stores bare names and gives the type as a
    // value instead.
    return marked && entry.folder ? "<dir>" + entry.name : entry.name;
}

// 8001, 8008 path
void setDirectory(vm::Machine &m) {
    const std::string name = textOperand(m, 0);
    // The operand is read before pc moves, because textOperand indexes from pc.
    m.pc += 1;
    if (!programFilesOf(m).enter(name))
        vm::raise(m, kFolderNotEntered);
}

// 8101 result
void getDirectory(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    vm::setString(result, programFilesOf(m).currentProgramForm());
}

// 8006
void findFirst(vm::Machine &m) {
    DirectorySearch &search = fileStateOf(m).search;
    // Starts from a fresh search, so an earlier search's entries and position are dropped even
    // when this one fails.
    search = DirectorySearch{};
    // An empty listing fails the same way as a listing that cannot be read, and leaves the search
    // closed.
    if (!searchEntries(programFilesOf(m).currentFolder(), search.entries) || search.entries.empty()) {
        search.entries.clear();
        return fileError(m, kSearchNothingListed);
    }
    search.open = true;
}

// 8007
void findNext(vm::Machine &m) {
    DirectorySearch &search = fileStateOf(m).search;
    // With no open search, 8007 does nothing and raises no error.
    if (!search.open)
        return;
    // Past the end, the position stays where it is and each further call raises the error again.
    if (search.passed())
        return fileError(m, kSearchPassedEnd);
    ++search.position;
}

// 8102 result
void searchName(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    const DirectorySearch &search = fileStateOf(m).search;
    // Gives an empty string when no search is open, for example after findFirst failed.
    vm::setString(result, search.open ? search.shown()->name : std::string());
}

// 8103 result: 1 folder, 0 file, -1 without a current entry.
void searchType(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    const DirectorySearch &search = fileStateOf(m).search;
    // -1 covers both a missing search and a search moved past its last entry.
    result.i = search.open && !search.passed() ? (search.shown()->folder ? 1 : 0) : -1;
}

// 8104 result
void searchDate(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    const DirectorySearch &search = fileStateOf(m).search;
    vm::setString(result, search.open ? platform::localTimeText(search.shown()->modified) : std::string());
}

// 8002
void showDirectory(vm::Machine &m) {
    const platform::ProgramFiles &files = programFilesOf(m);
    std::vector<platform::DirectoryEntry> entries;
    if (!searchEntries(files.currentFolder(), entries))
        return fileError(m, kSearchNothingListed);
    printLine(m, files.currentProgramForm() + ":");
    for (const platform::DirectoryEntry &entry : entries)
        printLine(m, listedName(entry, true));
    // The slice ends after the listing only when auto refresh is on.
    m.endSlice = m.autoRefresh;
}

// 8003
void showDrives(vm::Machine &m) {
    for (const std::string &drive : programFilesOf(m).existingDrives())
        printLine(m, drive);
    m.endSlice = m.autoRefresh;
}

// 8004: names with their type as the first value.
void listFiles(vm::Machine &m) {
    std::vector<platform::DirectoryEntry> entries;
    if (!searchEntries(programFilesOf(m).currentFolder(), entries))
        return fileError(m, kSearchNothingListed);
    QueryList &list = queryListOf(m);
    // The first flag is true here and false in listDrives, the only difference being whether each
    // name carries a value.
    list.begin(true, true);
    for (const platform::DirectoryEntry &entry : entries)
        if (!list.add(entry.name, entry.folder ? 1 : 0))
            break;
    list.setFilled(true);
}

// 8005: names only.
void listDrives(vm::Machine &m) {
    QueryList &list = queryListOf(m);
    list.begin(false, true);
    for (const std::string &drive : programFilesOf(m).existingDrives())
        list.add(drive);
    list.setFilled(true);
}

// 8123 result, path: a file or a folder on disk.
void pathExists(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const std::string path = diskPath(m, textOperand(m, 1));
    m.pc += 2;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing; a failed status
    // reads as not found and gives 0.
    result.i = fs::exists(fs::symlink_status(path, error)) ? 1 : 0;
}

// 8031 path
void makeDirectory(vm::Machine &m) {
    const std::string path = diskPath(m, textOperand(m, 0));
    m.pc += 1;
    std::error_code error;
    // create_directory also returns false when the folder already exists, so an existing folder
    // raises the error too.
    if (!fs::create_directory(path, error))
        fileError(m, kMakeFolderFailed);
}

// A drive's folder or the root of the host: a program that empties one would empty a whole disk.
bool isDriveTop(const platform::ProgramFiles &files, const std::string &path) {
    std::error_code error;
    // equivalent gives false, with error set, when either path does not exist, so such a path is
    // not treated as a drive top.
    if (path == "/" || fs::equivalent(path, "/", error))
        return true;
    for (char letter : files.mapper().drives())
        if (fs::equivalent(path, files.mapper().driveFolder(letter), error))
            return true;
    return false;
}

// 8032 path; 8035 path, x (x is not read). Success even when some item could not be removed.
template <int kOperands> void deleteDirectory(vm::Machine &m) {
    const platform::ProgramFiles &files = programFilesOf(m);
    const std::string path = files.map(textOperand(m, 0));
    m.pc += kOperands;
    std::error_code error;
    // A link to a folder is not followed and is refused as missing. Errors from remove_all are
    // ignored, so a partial delete still succeeds.
    if (!fs::is_directory(fs::symlink_status(path, error)) || isDriveTop(files, path))
        return fileError(m, kFolderMissing);
    fs::remove_all(path, error);
}

constexpr vm::CommandEntry kDirectoryCommands[] = {
    {8001, &setDirectory, "make a folder the current directory"},
    {8008, &setDirectory, "make a folder the current directory"},
    {8101, &getDirectory, "the current directory"},
    {8006, &findFirst, "start a search of the current directory"},
    {8007, &findNext, "move the directory search to its next entry"},
    {8102, &searchName, "name of the search's current entry"},
    {8103, &searchType, "type of the search's current entry"},
    {8104, &searchDate, "last-write time of the search's current entry"},
    {8002, &showDirectory, "print the current directory's entries"},
    {8003, &showDrives, "print the existing drives"},
    {8004, &listFiles, "fill the query list with the current directory's entries"},
    {8005, &listDrives, "fill the query list with the existing drives"},
    {8123, &pathExists, "1 when a file or folder exists on disk"},
    {8031, &makeDirectory, "make a folder"},
    {8032, &deleteDirectory<1>, "delete a folder with everything in it"},
    {8035, &deleteDirectory<2>, "delete a folder with everything in it"},
};

} // namespace

// Adds the directory table to the machine's commands; installFiles calls this.
void registerDirectoryCommands(vm::Machine &m) {
    vm::registerCommands(m, kDirectoryCommands);
}

} // namespace services
