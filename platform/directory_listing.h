// Folder listings as a program's directory search, its printed and list-form listings and the
// archive walks see them, with each entry's time and size, and the time text of a listed entry.
// (platform/folder_reader.h reads trees entry by entry relative to open folders, for the builder.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DirectoryEntry {
    std::string name;
    bool folder = false;  // a folder, or a link to one
    bool link = false;    // a symbolic link (never followed by the archive walks)
    int64_t modified = 0; // last write, seconds since 1970
    uint64_t size = 0;
};

// The entries of a folder without "." and "..", in a stable order: names compared without regard to
// letter case, then byte by byte. False when the folder cannot be listed.
bool listDirectory(const std::string &folder, std::vector<DirectoryEntry> &entries);

// The folder's own entry (its name as given), for the "." and ".." a search lists first.
bool directoryEntry(const std::string &folder, const std::string &name, DirectoryEntry &entry);

// A time as local time in 24 characters: "Wed Jan  2 02:03:55 1980" (day of the month padded with a
// blank).
std::string localTimeText(int64_t seconds);

} // namespace platform
