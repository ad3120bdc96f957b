/*
 * Lists a folder's entries, fills each one's kind, time and size from lstat and stat, and sorts
 * them by name ignoring case; it also builds an entry for a folder itself and formats a time as
 * local text.
 */
#include "platform/directory_listing.h"

#include <dirent.h>   // readdir
#include <sys/stat.h> // lstat, stat

#include <algorithm>
#include <cctype>
#include <ctime>

namespace platform {
namespace {

// A name that is a prefix of the other sorts first; names equal but for case fall back to byte
// order, so "A" comes before "a".
bool lessWithoutCase(const std::string &a, const std::string &b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// On any failed call the entry keeps its defaults. A link is marked from lstat, then stat follows
// it so folder, time and size describe its target.
void describe(const std::string &path, DirectoryEntry &entry) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    entry.link = S_ISLNK(st.st_mode);
    if (entry.link && ::stat(path.c_str(), &st) != 0)
        return; // a dangling link: a file of no size
    entry.folder = S_ISDIR(st.st_mode);
    entry.modified = static_cast<int64_t>(st.st_mtime);
    // Only regular files carry a size; folders and devices get 0.
    entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

} // namespace

bool listDirectory(const std::string &folder, std::vector<DirectoryEntry> &entries) {
    entries.clear();
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    // Keeps the root from giving "//name".
    const std::string prefix = folder == "/" ? folder : folder + "/";
    while (const dirent *found = ::readdir(dir)) {
        const std::string name = found->d_name;
        if (name == "." || name == "..")
            continue;
        DirectoryEntry entry;
        entry.name = name;
        describe(prefix + name, entry);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry &a, const DirectoryEntry &b) { return lessWithoutCase(a.name, b.name); });
    return true;
}

bool directoryEntry(const std::string &folder, const std::string &name, DirectoryEntry &entry) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Fixed as a folder that is no link and has size 0.
    entry = DirectoryEntry{name, true, false, static_cast<int64_t>(st.st_mtime), 0};
    return true;
}

std::string localTimeText(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!::localtime_r(&time, &parts))
        return {};
    char text[64];
    // If strftime fails it returns 0, and the text is then empty.
    const size_t length = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &parts);
    return std::string(text, length);
}

} // namespace platform
