// Reading a folder tree that may hold anything a user's folder can hold: symbolic links, pipes,
// devices, names that are not text. Links are reported, never followed: every step opens its entry
// relative to the folder already open and refuses a link, so not even a link swapped in while the
// tree is read leads outside it. Paths of any length work, since no step names the whole path.
// Failures set `error` to the reason alone ("Permission denied"); the caller names the entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Which file an entry is, across names: two names of one file share it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
    std::string name; // the bytes of the name as the file system holds them
    EntryKind kind = EntryKind::Other;
    FileIdentity identity;
};

class Folder {
  public:
    Folder() = default;
    ~Folder() { close(); }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // The folder at `path` (a link to a folder is followed here: the user named it). False when it
    // is missing, no folder or unreadable.
    bool open(const std::string &path, std::string *error = nullptr);
    // A folder entry of `parent`; a link in its place is refused.
    bool openInside(const Folder &parent, const std::string &name, std::string *error = nullptr);
    void close();

    // Every entry but "." and "..", sorted by the bytes of their names, so a listing is the same on
    // every machine.
    bool list(std::vector<FolderEntry> &entries, std::string *error = nullptr) const;

  private:
    friend class InputFile;
    int fd_ = -1;
};

// A regular file opened for reading; anything else (a link, a pipe, a device) is refused.
class InputFile {
  public:
    InputFile() = default;
    ~InputFile() { close(); }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    bool open(const std::string &path, std::string *error = nullptr);
    bool openInside(const Folder &folder, const std::string &name, std::string *error = nullptr);
    void close();

    uint64_t size() const { return size_; }
    FileIdentity identity() const { return identity_; }
    // True when nothing follows what was read so far: false for a file that grew while it was read.
    bool atEnd();

  private:
    friend class AtomicFile; // copies from the descriptor without a buffer of its own
    bool adopt(int fd, std::string *error);

    int fd_ = -1;
    uint64_t size_ = 0;
    FileIdentity identity_;
};

// The identity of the file at `path` without following a final link; false when there is none.
bool identityOf(const std::string &path, FileIdentity &identity);

} // namespace platform
