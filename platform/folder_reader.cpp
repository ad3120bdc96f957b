/*
 * Implements Folder, InputFile and identityOf on raw POSIX descriptors. A Folder keeps one
 * directory descriptor; its own openInside and InputFile::openInside resolve a single name against
 * it with openat, so a walk down a tree never builds a whole path. list() reads through a
 * duplicate of that descriptor. Both opens of InputFile end in adopt(), which keeps a descriptor
 * only when fstat shows a regular file, and takes the size and identity from that same fstat.
 * Errors become text through failWith and failWithErrno, which write it only when the caller
 * passed somewhere to put it.
 */
#include "platform/folder_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>   // fdopendir, readdir
#include <fcntl.h>    // openat and its flags
#include <sys/stat.h> // fstat, fstatat
#include <unistd.h>   // close, dup

namespace platform {
namespace {

// Always returns false, so a failing path can end with `return failWith(...)`; a null `error`
// means the caller wants only the result.
bool failWith(std::string *error, const std::string &reason) {
    if (error)
        *error = reason;
    return false;
}

// Reads errno, so it must come straight after the failing call; callers that close a descriptor
// first save errno and restore it for this.
bool failWithErrno(std::string *error) {
    // ELOOP is what O_NOFOLLOW answers for a link.
    return failWith(error, errno == ELOOP ? "a symbolic link" : std::strerror(errno));
}

// Device and inode together name one file: the same inode number on another device is another
// file.
FileIdentity identityFrom(const struct stat &info) {
    return {uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

// Fed with modes read without following links, so a link reports Link and not what it points at;
// pipes, devices and sockets fall to Other.
EntryKind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

} // namespace

bool Folder::open(const std::string &path, std::string *error) {
    // Closing first means reopening a Folder does not leak its previous descriptor; on failure fd_
    // is left at -1.
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0 || failWithErrno(error);
}

bool Folder::openInside(const Folder &parent, const std::string &name, std::string *error) {
    close();
    // O_NOFOLLOW refuses a link as the final name, and O_DIRECTORY refuses anything that is not a
    // folder.
    fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0)
        return true;
    // A link refused by O_NOFOLLOW together with O_DIRECTORY reads as "not a directory".
    struct stat info {};
    // A second look without following links separates a real non-folder, which keeps ENOTDIR, from
    // a link, which is reported as ELOOP so that failWithErrno says "a symbolic link".
    if (errno == ENOTDIR && ::fstatat(parent.fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
        errno = ELOOP;
    return failWithErrno(error);
}

void Folder::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool Folder::list(std::vector<FolderEntry> &entries, std::string *error) const {
    entries.clear();
    // The listing reads through a descriptor of its own, so this folder's stays where it is.
    const int listed = ::dup(fd_);
    // fdopendir takes over `listed`, and closedir later closes it; when fdopendir fails the
    // duplicate is still this code's own and is closed below.
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        // Saved because close() may change errno before the failure is reported.
        const int cause = errno;
        if (listed >= 0)
            ::close(listed);
        errno = cause;
        return failWithErrno(error);
    }
    ::rewinddir(dir);
    // readdir returns null both at the end and on an error, telling them apart only by errno, so
    // errno is zeroed before every call.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        // Kind and identity are filled in only when fstatat succeeds, and only then is the entry
        // kept.
        FolderEntry listedEntry{name, EntryKind::Other, {}};
        // An entry that went away since the listing was read is left out.
        if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            listedEntry.kind = kindOf(info.st_mode);
            listedEntry.identity = identityFrom(info);
            entries.push_back(std::move(listedEntry));
        }
        errno = 0;
    }
    // Nonzero means readdir failed partway; false is returned, and whatever entries were read stay
    // in `entries`.
    const int cause = errno;
    ::closedir(dir);
    if (cause != 0) {
        errno = cause;
        return failWithErrno(error);
    }
    // readdir's order depends on the file system, so the names are sorted here.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return true;
}

bool InputFile::open(const std::string &path, std::string *error) {
    close();
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe; adopt() then
    // refuses the pipe as not a regular file.
    return adopt(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), error);
}

// Unlike open(), O_NOFOLLOW here makes a link at `name` fail with ELOOP, reported as "a symbolic
// link".
bool InputFile::openInside(const Folder &folder, const std::string &name, std::string *error) {
    close();
    // Not blocking: a pipe in a file's place must not hang the open.
    return adopt(::openat(folder.fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), error);
}

// Owns `fd` from here on and closes it on every failure. Because size and identity come from fstat
// on the open descriptor, they describe the file actually opened, even if its name was changed
// since.
bool InputFile::adopt(int fd, std::string *error) {
    if (fd < 0)
        return failWithErrno(error);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
        return failWithErrno(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return failWith(error, "not a regular file");
    }
    fd_ = fd;
    size_ = uint64_t(info.st_size);
    identity_ = identityFrom(info);
    return true;
}

// Reads one byte, retrying when a signal interrupts. When a byte is there it is consumed, so the
// read position moves on. A read error also returns false.
bool InputFile::atEnd() {
    char next;
    ssize_t got;
    do
        got = ::read(fd_, &next, 1);
    while (got < 0 && errno == EINTR);
    return got == 0;
}

void InputFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // A closed file reports size 0 and an empty identity.
    size_ = 0;
    identity_ = {};
}

bool identityOf(const std::string &path, FileIdentity &identity) {
    struct stat info {};
    // lstat, so a final link yields the link's own identity, not its target's.
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    identity = identityFrom(info);
    return true;
}

} // namespace platform
