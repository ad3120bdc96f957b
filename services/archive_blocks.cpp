// The archive block commands: a file or a whole folder tree written into an open file slot, and read
// back into new files (services/archive_format.h has the block layout).
//
// Unpacking never replaces a file (an existing one is left as it is and the record's bytes are read
// past) and never writes outside its target folder: stored names that could leave it are refused,
// and no folder on the way may be a symbolic link. Each file appears whole or not at all.
#include <filesystem>
#include <string>
#include <sys/types.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_files.h"
#include "services/archive_format.h"
#include "services/file_family.h"
#include "vm/machine.h"

namespace services {
namespace {

namespace fs = std::filesystem;

// Folders a file block's name may create below the current folder, one level after the other.
constexpr int kMaxNewFolderLevels = 8;

bool anythingNamed(const std::string &path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Writes each record into a new file; what a record could not become is counted.
class NewFiles : public archive::UnpackTarget {
  public:
    void write(std::string_view bytes) override { file_.write(bytes); }
    void end(bool complete) override {
        // A record cut short by the end of the data still becomes a file of the bytes that came.
        if (file_.isOpen() && !file_.commitAsNew())
            ++failed;
    }

    int failed = 0;  // files that could not be written
    int refused = 0; // stored names that could leave the target folder
    std::string firstRefused;

  protected:
    // Starts the new file `path`; an existing one is left alone (false, nothing counted).
    bool start(const std::string &path) {
        if (anythingNamed(path))
            return false;
        if (!file_.open(path)) {
            ++failed;
            return false;
        }
        return true;
    }

  private:
    platform::AtomicFile file_;
};

// A file block read into the file a program names: its missing folders are made first.
class NamedFile final : public NewFiles {
  public:
    explicit NamedFile(std::string path) : path_(std::move(path)) {}
    bool begin(const std::string &, uint32_t) override {
        std::vector<fs::path> missing;
        for (fs::path folder = fs::path(path_).parent_path(); !folder.empty() && !anythingNamed(folder.string());
             folder = folder.parent_path())
            missing.push_back(folder);
        if (missing.size() > kMaxNewFolderLevels) {
            ++failed;
            return false;
        }
        std::error_code error;
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
            fs::create_directory(*folder, error);
        return start(path_);
    }

  private:
    std::string path_;
};

// A folder block's records, each below the target folder by its stored name.
class TreeFiles final : public NewFiles {
  public:
    explicit TreeFiles(std::string folder) : folder_(std::move(folder)) {}
    bool begin(const std::string &storedName, uint32_t) override {
        std::vector<std::string> parts;
        if (!archive::safeStoredName(storedName, parts)) {
            refuse(storedName);
            return false;
        }
        std::string path = folder_;
        for (size_t k = 0; k < parts.size(); ++k) {
            path = childOf(path, parts[k]);
            const bool last = k + 1 == parts.size();
            std::error_code error;
            const fs::file_status status = fs::symlink_status(path, error);
            if (fs::is_symlink(status)) {
                refuse(storedName);
                return false;
            }
            if (last)
                break;
            if (!fs::exists(status) && !fs::create_directory(path, error)) {
                ++failed;
                return false;
            }
            if (!fs::is_directory(fs::symlink_status(path, error))) {
                ++failed;
                return false;
            }
        }
        return start(path);
    }

  private:
    // A part of a stored name below a folder, matched without regard to case as program names are.
    static std::string childOf(const std::string &folder, const std::string &part) {
        const std::string exact = folder + "/" + part;
        if (anythingNamed(exact))
            return exact;
        const std::string found = platform::findCaseInsensitive(folder, part);
        return found.empty() ? exact : folder + "/" + found;
    }
    void refuse(const std::string &storedName) {
        if (refused++ == 0)
            firstRefused = storedName;
    }

    std::string folder_;
};

// What a block read ends with: the end flag for data that ended early, errors for the rest.
void finishRead(vm::Machine &m, FileSlot &slot, archive::BlockEnd end, const NewFiles &files) {
    if (end == archive::BlockEnd::Short)
        slot.atEnd = true;
    // A standalone game ignores the error; the detail would only stay behind for a later one.
    if (files.refused > 0 && !m.standaloneRun)
        m.engineDetail = "refused the stored name " + files.firstRefused + " (" + std::to_string(files.refused) +
                         " in all): it leads outside the folder";
    if (end == archive::BlockEnd::Failed || end == archive::BlockEnd::Damaged || files.refused > 0)
        fileError(m, kReadFailed);
    else if (files.failed > 0)
        fileError(m, kWriteFailed);
}

// 8057 f, name
void readFileBlock(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    const std::string name = textOperand(m, 1);
    m.pc += 2;
    if (!slot)
        return;
    std::clearerr(slot->file);
    FileSource source(slot->file);
    NamedFile target(diskPath(m, name));
    finishRead(m, *slot, archive::readFileBlock(source, name, target), target);
}

// 8059 f, folder
void readFolderBlock(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    const std::string folder = diskPath(m, textOperand(m, 1));
    m.pc += 2;
    if (!slot)
        return;
    std::error_code error;
    fs::create_directories(folder, error);
    std::clearerr(slot->file);
    FileSource source(slot->file);
    TreeFiles target(folder);
    finishRead(m, *slot, archive::readFolderBlock(source, target), target);
}

// 8067 f, name; 8068 f, name, x (x is not read): the file's bytes with or without the size word.
template <bool kWithSize> void writeFileBlock(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    const std::string path = readPath(m, textOperand(m, 1));
    m.pc += kWithSize ? 2 : 3;
    if (!slot)
        return;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return fileError(m, kFileNotFound);
    if (fs::file_size(path, error) > archive::kMaxBlockData)
        return fileError(m, kWriteFailed);
    std::clearerr(slot->file);
    FileSink sink(slot->file);
    if (!archive::writeFileBlock(sink, path, kWithSize))
        fileError(m, kWriteFailed);
}

// 8069 f, folder: a folder that cannot be listed gives an empty block.
void writeFolderBlock(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    const std::string folder = diskPath(m, textOperand(m, 1));
    m.pc += 2;
    if (!slot)
        return;
    const std::vector<archive::PackedFile> files = archive::folderTree(folder);
    for (const archive::PackedFile &file : files)
        if (file.size > archive::kMaxBlockData)
            return fileError(m, kWriteFailed); // nothing written: the block would not hold it
    std::clearerr(slot->file);
    FileSink sink(slot->file);
    if (!archive::writeFolderBlock(sink, files))
        fileError(m, kWriteFailed);
}

constexpr vm::CommandEntry kArchiveCommands[] = {
    {8057, &readFileBlock, "read a file block into a new file"},
    {8059, &readFolderBlock, "read a folder block into a folder"},
    {8067, &writeFileBlock<true>, "write a file as a file block"},
    {8068, &writeFileBlock<false>, "write a file's bytes"},
    {8069, &writeFolderBlock, "write a folder tree as a folder block"},
};

} // namespace

void registerArchiveCommands(vm::Machine &m) {
    vm::registerCommands(m, kArchiveCommands);
}

} // namespace services
