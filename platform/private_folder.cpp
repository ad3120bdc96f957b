#include "platform/private_folder.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h> // folder listings: the folders dead processes left, and their files
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h> // mkdtemp, unlinkat, close

#include "platform/leftovers.h"

namespace platform {
namespace {

// Empties and removes one folder of the parent when its maker is gone. Works through descriptors,
// so a name that changes meanwhile never leads anywhere else.
void removeIfLeftBehind(int parent, const char *name, const std::function<bool(const std::string &)> &madeByUs) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (!leftBehind(fd, true)) {
        ::close(fd);
        return;
    }
    // The listing gets a descriptor of its own: the lock stays with `fd` until the folder is gone.
    if (DIR *dir = ::fdopendir(::dup(fd))) {
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_type != DT_DIR && madeByUs(entry->d_name))
                ::unlinkat(fd, entry->d_name, 0);
        ::closedir(dir);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR); // fails, as it should, when something else is inside
    ::close(fd);
}

void removeFoldersLeftBehind(const std::string &parent, const std::string &prefix,
                             const std::function<bool(const std::string &)> &madeByUs) {
    DIR *dir = ::opendir(parent.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir))
        if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) && endsInRandomLetters(entry->d_name, prefix))
            removeIfLeftBehind(::dirfd(dir), entry->d_name, madeByUs);
    ::closedir(dir);
}

} // namespace

bool PrivateFolder::create(const std::string &parent, const std::string &prefix,
                           const std::function<bool(const std::string &)> &madeByUs, std::string *error) {
    remove();
    removeFoldersLeftBehind(parent, prefix, madeByUs);
    std::string pattern = parent + "/" + prefix + std::string(kRandomLetters, 'X');
    if (!::mkdtemp(pattern.data())) {
        if (error)
            *error = "cannot make a folder in " + parent + ": " + std::strerror(errno);
        return false;
    }
    lock_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0)
        holdMakersLock(lock_);
    path_ = std::move(pattern);
    return true;
}

void PrivateFolder::remove() {
    if (!path_.empty())
        ::rmdir(path_.c_str());
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
    path_.clear();
}

} // namespace platform
