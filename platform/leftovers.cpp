#include "platform/leftovers.h"

#include <algorithm>
#include <ctime>

#include <sys/file.h> // flock: the maker's hold on what it made
#include <sys/stat.h>
#include <unistd.h> // geteuid

namespace platform {
namespace {

// Long enough that a maker between creating a file and locking it is never taken for gone.
constexpr time_t kLeftAfterSeconds = 60;

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

bool endsInRandomLetters(std::string_view name, std::string_view stem) {
    if (name.size() != stem.size() + kRandomLetters || !name.starts_with(stem))
        return false;
    const std::string_view letters = name.substr(stem.size());
    return std::all_of(letters.begin(), letters.end(), isLetterOrDigit);
}

bool holdMakersLock(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool leftBehind(int fd, bool folder) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) && st.st_uid == ::geteuid() &&
           std::time(nullptr) - st.st_mtime > kLeftAfterSeconds && holdMakersLock(fd);
}

} // namespace platform
