#include "platform/files.h"

#include "platform/leftovers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>   // the folder listing that finds temporary files dead writers left
#include <fcntl.h>    // open flags for the temporary file
#include <sys/stat.h> // mkdir, stat
#include <unistd.h>   // write, fsync, getuid, readlink

namespace platform {

bool readFileThrough(const std::string &path, const std::function<char *(size_t size, size_t room)> &resize,
                     size_t &length, size_t extraRoom) {
    length = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Read straight into the text: a regular file in one call at its size, anything else (a pipe,
    // a device) in growing pieces. No stream buffer and no buffer on the stack are touched.
    struct stat st {};
    const size_t expected = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? size_t(st.st_size) : 0;
    size_t used = 0, size = 0;
    char *bytes = nullptr;
    bool ok = true;
    for (;;) {
        if (used == size) {
            size = used == 0 ? (expected > 0 ? expected + 1 : 4096) : used * 2;
            bytes = resize(size, used == 0 ? expected + 1 + extraRoom : size);
        }
        const ssize_t got = ::read(fd, bytes + used, size - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        used += size_t(got);
    }
    ::close(fd);
    length = ok ? used : 0;
    resize(length, length);
    return ok;
}

bool readFile(const std::string &path, std::string &contents, size_t extraRoom) {
    contents.clear();
    size_t length = 0;
    return readFileThrough(
        path,
        [&contents](size_t size, size_t room) {
            contents.reserve(room);
            contents.resize(size);
            return contents.data();
        },
        length, extraRoom);
}

namespace {

ReadOutcome refuse(std::string *why, std::string reason) {
    if (why)
        *why = std::move(reason);
    return ReadOutcome::Refused;
}

std::string sizeText(size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes) + " bytes";
}

// Why a file of this kind is not read.
std::string notRegularReason(mode_t mode) {
    return S_ISDIR(mode) ? "it is a folder" : "it is not a regular file (a device, a pipe or a socket)";
}

} // namespace

ReadOutcome readBoundedFile(const std::string &path, std::string &contents, size_t maxBytes, std::string *why,
                            size_t extraRoom) {
    contents.clear();
    // Looked at before opening: opening a device can have effects of its own, and a pipe waits.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        if (why)
            *why = std::strerror(errno);
        return ReadOutcome::CannotOpen;
    }
    if (!S_ISREG(named.st_mode))
        return refuse(why, notRegularReason(named.st_mode));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = std::strerror(errno);
        return ReadOutcome::CannotOpen;
    }
    struct stat opened {};
    ReadOutcome outcome = ReadOutcome::Read;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        outcome = refuse(why, notRegularReason(opened.st_mode)); // replaced since it was looked at
    } else if (uint64_t(opened.st_size) > maxBytes) {
        outcome = refuse(why, "it is larger than " + sizeText(maxBytes));
    } else {
        // The size is only a hint: files of the kernel's own say 0, and a file may grow meanwhile.
        // The text is read into directly, one byte beyond the limit at most, to see a file pass it.
        const size_t expected = size_t(opened.st_size);
        contents.reserve(expected + 1 + extraRoom);
        contents.resize(expected + 1);
        size_t used = 0;
        for (;;) {
            if (used == contents.size()) {
                if (used > maxBytes) {
                    outcome = refuse(why, "it is larger than " + sizeText(maxBytes));
                    break;
                }
                contents.resize(std::min(std::max<size_t>(used * 2, 4096), maxBytes + 1));
            }
            const ssize_t got = ::read(fd, contents.data() + used, contents.size() - used);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                outcome = refuse(why, std::strerror(errno));
                break;
            }
            if (got == 0)
                break;
            used += size_t(got);
        }
        contents.resize(used);
    }
    ::close(fd);
    if (outcome != ReadOutcome::Read)
        contents.clear();
    return outcome;
}

bool readRegularFile(const std::string &path, std::vector<uint8_t> &bytes) {
    bytes.clear();
    std::error_code error;
    std::string contents;
    if (!std::filesystem::is_regular_file(path, error) || !readFile(path, contents))
        return false;
    bytes.assign(contents.begin(), contents.end());
    return true;
}

namespace {

constexpr char kTemporaryMark[] = ".tmp-";

// Removes the file when a writer that died left it (platform/leftovers.h). Opened without
// following links or waiting on devices; the name is checked to still be that file.
void removeIfLeftBehind(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {
    }, named{};
    if (leftBehind(fd, false) && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(path.c_str());
    ::close(fd);
}

void removeTemporariesLeftBehind(const std::string &target) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string_view targetName = std::string_view(target).substr(slash == std::string::npos ? 0 : slash + 1);
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) &&
            endsInRandomLetters(entry->d_name, std::string(targetName) + kTemporaryMark))
            removeIfLeftBehind((slash == std::string::npos ? std::string() : folder) + entry->d_name);
    }
    ::closedir(dir);
}

// Creates `<target>.tmp-` and six letters or digits, exclusively: a name another writer holds makes
// it draw again. The letters mix the process, a count and the clock, so clashes are rare already.
// The writer's lock is taken at once and held until the file is closed.
int createTemporaryBeside(const std::string &target, std::string &temporary, mode_t mode) {
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> drawn{0};
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint64_t bits = (uint64_t(::getpid()) << 40) ^ drawn.fetch_add(1) ^
                        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        bits = (bits ^ (bits >> 31)) * 0x9E3779B97F4A7C15ull; // spread the bits over all six letters
        temporary = target + kTemporaryMark;
        for (size_t k = 0; k < kRandomLetters; ++k, bits /= 62)
            temporary += kLetters[bits % 62];
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            holdMakersLock(fd);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Renames without replacing anything. File systems without the no-replace rename get a hard link
// and an unlink instead, which refuses an existing name just the same.
bool renameAsNew(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

bool AtomicFile::open(const std::string &target, std::string *error, FileMode mode) {
    abandon();
    target_ = target;
    removeTemporariesLeftBehind(target);
    std::string temporary;
    const int fd = createTemporaryBeside(target, temporary, mode == FileMode::Executable ? 0755 : 0644);
    if (fd < 0)
        return fail("cannot create a temporary file beside " + target, error);
    fd_ = fd;
    temporary_ = std::move(temporary);
    return true;
}

bool AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0 || !writeFailure_.empty())
        return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            writeFailure_ = n < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

namespace {

constexpr const char *kEndedEarly = "it became shorter while it was read";

// The plain copy, for file systems (and kernels) that cannot copy between files themselves.
bool copyThroughBuffer(int from, int to, uint64_t bytes, std::string &readFailure, std::string &writeFailure) {
    std::vector<char> buffer(size_t(std::min<uint64_t>(bytes, 1 << 20)));
    while (bytes > 0) {
        const ssize_t got = ::read(from, buffer.data(), size_t(std::min<uint64_t>(bytes, buffer.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            readFailure = got < 0 ? std::strerror(errno) : kEndedEarly;
            return false;
        }
        for (size_t done = 0; done < size_t(got);) {
            const ssize_t put = ::write(to, buffer.data() + done, size_t(got) - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                writeFailure = put < 0 ? std::strerror(errno) : "nothing written";
                return false;
            }
            done += size_t(put);
        }
        bytes -= uint64_t(got);
    }
    return true;
}

} // namespace

bool AtomicFile::append(InputFile &source, uint64_t bytes, std::string *error) {
    std::string readFailure;
    if (fd_ < 0 || !writeFailure_.empty()) {
        if (error)
            *error = writeFailure_.empty() ? "nothing is open to be written" : writeFailure_;
        return false;
    }
    while (bytes > 0) {
        const ssize_t copied =
            ::copy_file_range(source.fd_, nullptr, fd_, nullptr, size_t(std::min<uint64_t>(bytes, 1u << 30)), 0);
        if (copied > 0) {
            bytes -= uint64_t(copied);
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied == 0) {
            readFailure = kEndedEarly;
            break;
        }
        // Copies the system cannot make (across file systems on older kernels, special file systems)
        // go through a buffer; EIO, ENOSPC and the like are failures of the copy itself.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            copyThroughBuffer(source.fd_, fd_, bytes, readFailure, writeFailure_);
            bytes = 0;
            break;
        }
        writeFailure_ = std::strerror(errno);
        break;
    }
    if (!readFailure.empty() && writeFailure_.empty())
        writeFailure_ = "a copied file: " + readFailure;
    if (writeFailure_.empty())
        return true;
    if (error)
        *error = readFailure.empty() ? writeFailure_ : readFailure;
    return false;
}

FileIdentity AtomicFile::identity() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return {};
    return {uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

bool AtomicFile::commit(Durability durability, std::string *error) {
    return finish(durability, true, error);
}

bool AtomicFile::commitAsNew(Durability durability, std::string *error) {
    return finish(durability, false, error);
}

bool AtomicFile::finish(Durability durability, bool replace, std::string *error) {
    if (fd_ < 0) {
        errno = 0;
        return fail("nothing is open to be written to " + target_, error);
    }
    // Reasons name the target: the temporary file is gone by the time anybody reads them.
    if (!writeFailure_.empty()) {
        errno = 0;
        return fail("cannot write " + target_ + ": " + writeFailure_, error);
    }
    // EINVAL: a file system that cannot sync; the bytes are written all the same.
    if (durability == Durability::Synced && ::fsync(fd_) != 0 && errno != EINVAL)
        return fail("cannot write " + target_ + " out to the disk", error);
    // The lock goes with the close; a fresh time keeps the file from looking abandoned until the
    // rename, however long ago the last piece was written.
    ::futimens(fd_, nullptr);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        return fail("cannot write " + target_, error);
    if (replace ? std::rename(temporary_.c_str(), target_.c_str()) != 0 : !renameAsNew(temporary_, target_))
        return fail((replace ? "cannot replace " : "cannot create ") + target_, error);
    temporary_.clear();
    return true;
}

bool createNewFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

bool copyToNewFile(const std::string &from, const std::string &to, std::string *error) {
    InputFile source;
    AtomicFile copy;
    return source.open(from, error) && copy.open(to, error) && copy.append(source, source.size(), error) &&
           copy.commitAsNew(Durability::Synced, error);
}

bool renameToNewName(const std::string &from, const std::string &to) {
    if (renameAsNew(from, to))
        return true;
    struct stat st {};
    if (errno != EXDEV || ::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !copyToNewFile(from, to))
        return false;
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str()); // the original stays where it was
        return false;
    }
    return true;
}

// The temporary file, when there is one, is ours alone: removing it never touches another writer's.
void AtomicFile::abandon() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    writeFailure_.clear();
}

bool AtomicFile::fail(const std::string &what, std::string *error) {
    const int cause = errno;
    abandon();
    if (error)
        *error = cause ? what + ": " + std::strerror(cause) : what;
    return false;
}

bool writeFileAtomically(const std::string &path, const std::string &contents, std::string *error,
                         Durability durability) {
    AtomicFile file;
    if (!file.open(path, error))
        return false;
    file.write(contents);
    return file.commit(durability, error);
}

namespace {
// A per-user folder of ours: under $variable when it names an absolute folder, else under
// ~/`fallback` (or /tmp/`fallback` without a home).
std::string userFolder(const char *variable, const char *fallback) {
    const char *xdg = std::getenv(variable);
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/zorvane";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/" + fallback + "/zorvane";
}
} // namespace

std::string configFolder() {
    return userFolder("XDG_CONFIG_HOME", ".config");
}

std::string cacheFolder() {
    return userFolder("XDG_CACHE_HOME", ".cache");
}

std::string hashName(std::string_view text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    std::string name(16, '0');
    for (int k = 15; k >= 0; --k, h >>= 4)
        name[size_t(k)] = "0123456789abcdef"[h & 15];
    return name;
}

bool makeFolders(const std::string &path) {
    if (path.empty())
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string temporaryFolder() {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string folder = base + "/zorvane-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    // Refuse a folder someone else planted: the extracted program and media must stay ours.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return folder;
}

std::string executablePath() {
    // Asked for by the payload probe, the compiler and the host at every start; the link is read
    // once (reading it is one of the dearer calls of a start).
    static const std::string path = [] {
        char buffer[4096];
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0)
            return std::string();
        buffer[n] = 0;
        return std::string(buffer);
    }();
    return path;
}

std::string installFolder() {
    static const std::string folder = [] {
        const std::string own = folderOf(executablePath());
        // Where the install rules put the data folder, relative to the one of the executable.
        const std::string data = absolutePath(own + "/" ZV_DATA_FROM_BIN);
        struct stat info {};
        return ::stat(data.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? data : own;
    }();
    return folder;
}

std::string currentDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

std::string absolutePath(const std::string &path) {
    const std::string whole = !path.empty() && path[0] == '/' ? path : currentDirectory() + "/" + path;
    std::vector<std::string_view> parts;
    const std::string_view text(whole);
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    if (out.empty())
        return "/";
    // A path naming a folder by its final slash (or by "." or "..") keeps saying so.
    const std::string_view last = text.substr(text.find_last_of('/') + 1);
    if (text.back() == '/' || last == "." || last == "..")
        out += '/';
    return out;
}

std::string folderOf(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace platform
