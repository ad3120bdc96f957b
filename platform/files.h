// File helpers every writer of user data goes through, and the per-user folders of the system.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_reader.h"

namespace platform {

// Reads a whole file, with room reserved for `extraRoom` more bytes. False when it cannot be
// opened or read (a folder cannot be read).
bool readFile(const std::string &path, std::string &contents, size_t extraRoom = 0);
// The same into a text of the caller's own kind: `resize(size, room)` makes it `size` bytes long,
// with room for `room`, and gives where its bytes are; `length` is the file's length.
bool readFileThrough(const std::string &path, const std::function<char *(size_t size, size_t room)> &resize,
                     size_t &length, size_t extraRoom = 0);
// Reads a whole regular file; a folder, a device or an unreadable file gives false and no bytes.
bool readRegularFile(const std::string &path, std::vector<uint8_t> &bytes);

// How a bounded read ended.
enum class ReadOutcome {
    Read,       // the whole file is in `contents`
    CannotOpen, // missing or not permitted
    Refused,    // a folder, a device, a pipe or a socket, larger than allowed, or a read error
};

// Reads a whole regular file of at most `maxBytes`. Never opens a device or a pipe (so it never
// waits for one), never reads a folder, and stops at `maxBytes` however large a file claims or
// grows to be. `why` says what went wrong ("it is a folder", "it is larger than 64 MB", ...).
ReadOutcome readBoundedFile(const std::string &path, std::string &contents, size_t maxBytes, std::string *why,
                            size_t extraRoom = 0);

// Whether a replaced file's bytes are forced to the disk before the rename. A cache the program can
// rebuild goes without: after a crash it may find a short or empty file, which its reader rejects.
enum class Durability { Synced, Unsynced };

// Executable: the file is made runnable (as the umask allows) before it is put in place, so it is
// never seen without its run bit.
enum class FileMode { Plain, Executable };

// A file written piece by piece and put in place whole. The pieces go to a temporary file of its
// own beside the target (`<target>.tmp-` and six letters or digits, so two writers of one file
// never share one, and the rename stays on one file system); commit() renames it over the target.
// Every write and the close are checked. On any failure, or when the writer goes away uncommitted,
// the temporary file is removed and the old file stays as it was.
//
// A writer holds a lock on its temporary file while it is open. A process that is killed cannot
// remove its file, so open() removes the ones a dead writer left for the same target: regular
// files of this user named exactly so, unwritten for over a minute and locked by nobody.
class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    ~AtomicFile() { abandon(); }

    // Creates the temporary file; false with `error` set when it cannot be made.
    bool open(const std::string &target, std::string *error = nullptr, FileMode mode = FileMode::Plain);
    bool isOpen() const { return fd_ >= 0; }
    // Appends the bytes. After a failed write the rest are dropped and commit() fails.
    bool write(std::string_view bytes);
    // Appends `bytes` bytes of `source` from where it was read up to, copied inside the system where
    // it can. False with `error` set (the reason alone) when the source cannot be read or ends
    // early, or a write fails; commit() then fails.
    bool append(InputFile &source, uint64_t bytes, std::string *error = nullptr);
    // Which file the temporary file is, so a writer that reads a folder can pass over its own output.
    FileIdentity identity() const;
    // Flushes (when Synced), closes and renames into place; false with `error` set on any failure.
    bool commit(Durability durability = Durability::Synced, std::string *error = nullptr);
    // As commit(), but puts the file in place only as a new file: when a file (or a link or a
    // folder) of the target's name has appeared meanwhile it stays and the commit fails with EEXIST.
    bool commitAsNew(Durability durability = Durability::Synced, std::string *error = nullptr);
    // Closes and removes the temporary file; the target is not touched.
    void abandon();

  private:
    bool fail(const std::string &what, std::string *error);
    bool finish(Durability durability, bool replace, std::string *error);

    int fd_ = -1;
    std::string target_, temporary_;
    std::string writeFailure_; // why the first failed write failed
};

// Creates a new empty file; false when a file of that name exists or it cannot be made.
bool createNewFile(const std::string &path);

// Copies a file's bytes into a new file `to` (through an AtomicFile: nothing appears unless the whole
// copy succeeds); false when `to` exists or anything fails.
bool copyToNewFile(const std::string &from, const std::string &to, std::string *error = nullptr);

// Renames a file or folder to a name that must not exist yet. A file that must cross to another file
// system is copied and its original removed. False (nothing changed) when `to` exists or it fails.
bool renameToNewName(const std::string &from, const std::string &to);

// Writes `contents` to `path` through an AtomicFile: on failure the old file is untouched, no
// temporary file is left and `error` says why.
bool writeFileAtomically(const std::string &path, const std::string &contents, std::string *error = nullptr,
                         Durability durability = Durability::Synced);

// The user's configuration folder: $XDG_CONFIG_HOME/zorvane, default ~/.config/zorvane (not created).
std::string configFolder();

// The user's cache folder for what the program remembers between runs to start faster:
// $XDG_CACHE_HOME/zorvane, default ~/.cache/zorvane (not created).
std::string cacheFolder();

// A short name made of a text: 16 hex digits of its 64-bit FNV-1a hash, for cache file names.
std::string hashName(std::string_view text);

// The per-user temporary folder: $TMPDIR (default /tmp) + "/zorvane-<uid>", created with mode 0700
// when missing. Empty when it cannot be created.
std::string temporaryFolder();

// Creates a folder and its parents; true when it exists afterwards.
bool makeFolders(const std::string &path);

// The full path of the running executable.
std::string executablePath();

// The folder of the system's own files (LANG\<language>\WORDS.TXT, SETUP.INI, an overriding
// vocabulary.txt): for an installed executable (<prefix>/bin/zorvane) the data folder
// <prefix>/share/zorvane when it exists, otherwise the executable's own folder (a build tree, or a
// copy unpacked anywhere with its files beside it).
std::string installFolder();

// The current directory.
std::string currentDirectory();

// `path` made absolute against the current directory and tidied by its text alone: "." parts go,
// a ".." takes the part before it away, repeated slashes become one, a final slash stays.
std::string absolutePath(const std::string &path);

// Folder part of a path, without the trailing slash ("." when there is none).
std::string folderOf(const std::string &path);

} // namespace platform
