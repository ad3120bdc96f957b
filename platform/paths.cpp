/*
 * Turns program paths written Windows-style into host paths, and host paths back into that form. A
 * PathMapper takes its drive root and per-letter folders from environment variables at
 * construction. map() splits a path into components, resolves "." and "..", and matches each
 * remaining component against its host folder without regard to case for as long as the folders so
 * far exist. programForm() reverses this by picking the drive whose folder holds the host path
 * most closely.
 */
#include "platform/paths.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>   // directory listing for the case-insensitive match
#include <sys/stat.h> // lstat
#include <vector>

namespace platform {
namespace {

bool exists(const std::string &path) {
    struct stat st {};
    // lstat also counts a dangling symbolic link as existing, so such a link is kept as written
    // rather than matched case-insensitively.
    return ::lstat(path.c_str(), &st) == 0;
}

bool equalNoCase(const char *a, const std::string &b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Equal only when both strings end together, so "abc" never equals "ab".
    return a[i] == 0 && i == b.size();
}

std::string join(const std::string &folder, const std::string &name) {
    // Avoids "//name" when the folder is the root.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

PathMapper::PathMapper() {
    const char *root = std::getenv("ZORVANE_DRIVE_ROOT");
    // Only an absolute value counts; an unset, empty or relative ZORVANE_DRIVE_ROOT leaves the
    // root at "/".
    driveRoot_ = root && *root == '/' ? root : "/";
    std::string variable = "ZORVANE_DRIVE_?";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Overwrites the last character, giving ZORVANE_DRIVE_A through ZORVANE_DRIVE_Z.
        variable.back() = letter;
        const char *folder = std::getenv(variable.c_str());
        if (folder && *folder == '/')
            drives_[letter] = folder;
    }
}

void PathMapper::setDrive(char letter, const std::string &folder) {
    // Letters are stored in upper case, so setDrive('d', ...) and driveFolder('D') agree.
    drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = folder;
}

std::string PathMapper::driveFolder(char letter) const {
    auto it = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    return it != drives_.end() ? it->second : driveRoot_;
}

std::vector<char> PathMapper::drives() const {
    std::vector<char> letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (letter == 'C' || drives_.count(letter))
            letters.push_back(letter);
    return letters;
}

std::string PathMapper::programForm(const std::string &hostPath) const {
    char best = 0;
    size_t bestLength = 0;
    for (char letter : drives()) {
        std::string folder = driveFolder(letter);
        // Trailing slashes are trimmed so "/games/" and "/games" compare alike, while "/" stays
        // "/".
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // Needs a whole-component match: folder /games holds /games/x but not /gamesx.
        const bool inside = folder == "/" ? hostPath.starts_with('/')
                                          : hostPath.starts_with(folder) &&
                                                (hostPath.size() == folder.size() || hostPath[folder.size()] == '/');
        // The longer folder wins, and a tie keeps the earlier letter.
        if (inside && (best == 0 || folder.size() > bestLength)) {
            best = letter;
            // For the root, length 0 keeps the leading slash, which becomes the backslash after
            // the colon.
            bestLength = folder == "/" ? 0 : folder.size();
        }
    }
    // A backslash inside a host name would read as a separator on the way back.
    if (best == 0 || hostPath.find('\\') != std::string::npos)
        return hostPath;
    // With D at /data, "/data/Levels/a.txt" gives "D:\Levels\a.txt".
    std::string form = std::string(1, best) + ":";
    for (size_t i = bestLength; i < hostPath.size(); ++i)
        form += hostPath[i] == '/' ? '\\' : hostPath[i];
    // A path equal to the drive folder leaves just "D:", which becomes "D:\"; the trimming below
    // keeps those three characters.
    if (form.size() == 2)
        form += '\\';
    while (form.size() > 3 && form.back() == '\\')
        form.pop_back();
    return form;
}

std::string findCaseInsensitive(const std::string &folder, const std::string &name) {
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string best;
    while (dirent *entry = ::readdir(dir)) {
        // The smallest name in byte order wins, so the result does not depend on readdir's order.
        if (equalNoCase(entry->d_name, name) && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    ::closedir(dir);
    return best;
}

std::string PathMapper::map(const std::string &path, const std::string &currentDir) const {
    std::string p = path;
    for (char &c : p)
        if (c == '\\')
            c = '/';
    std::string base;
    bool drivePath = false;
    // A drive path is taken relative to the drive's folder, so "C:x" and "C:\x" both end up in it.
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        base = driveFolder(p[0]);
        p = p.substr(2);
        drivePath = true;
    } else if (!p.empty() && p[0] == '/') {
        base = "/";
    } else {
        // A relative path with no current directory resolves against ".".
        base = currentDir.empty() ? "." : currentDir;
    }

    // The base is a host path and is taken as it is; only the program's part is matched.
    std::vector<std::string> parts;
    size_t start = 0;
    // "<=" takes the component after the last slash; the empty parts that doubled or trailing
    // slashes leave are skipped.
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        if (slash == std::string::npos)
            slash = p.size();
        std::string part = p.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        parts.push_back(part);
    }

    std::string result = base;
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    // As on Windows, ".." at the top of a drive stays there.
    const std::string floor = drivePath ? result : std::string("/");
    bool matching = true; // once a component is missing, nothing below it can exist
    for (const auto &part : parts) {
        if (part == "..") {
            if (result == floor)
                continue;
            size_t slash = result.find_last_of('/');
            if (slash == std::string::npos)
                result = result == "." ? ".." : ".";
            else
                result = slash == 0 ? "/" : result.substr(0, slash);
            // After going up, matching resumes only if the parent exists.
            matching = exists(result);
            continue;
        }
        std::string candidate = join(result, part);
        // The exact name is tried first and the folder is scanned only when it is missing: "gfx"
        // in a folder holding "GFX" becomes "GFX".
        if (matching && !exists(candidate)) {
            std::string found = findCaseInsensitive(result, part);
            if (!found.empty())
                candidate = join(result, found);
            else
                matching = false;
        }
        result = candidate;
    }
    return result;
}

} // namespace platform
