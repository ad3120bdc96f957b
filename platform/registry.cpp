/*
 * Maps key paths and value names onto the sections and keys of one profile file, and stores
 * integers as "dword:" text. Each write goes straight to the file after its folder is made. Each
 * read loads the whole file again, so the next read sees values written through any Registry on
 * the same path. Both directions pass names through storedValueName and normaliseKeyPath, so a
 * caller's spelling and the stored one match.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace platform {
namespace {
constexpr const char *kDwordPrefix = "dword:";
}

// Example: " a=b" becomes "%20a%3Db", and the name "@" becomes "%40", so it never collides with
// the empty name's "@".
std::string storedValueName(const std::string &name) {
    // The key's default value, the one without a name, is "@" as in registry exports.
    if (name.empty())
        return "@";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool edge = i == 0 || i + 1 == name.size();
        const bool escaped = c < 32 || c == 127 || c == '%' || c == '=' ||
                             (i == 0 && (c == ';' || c == '[' || c == '@')) || (edge && c == ' ');
        if (!escaped) {
            out += static_cast<char>(c);
            continue;
        }
        constexpr char kHex[] = "0123456789ABCDEF";
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string normaliseKeyPath(const std::string &keyPath) {
    std::string out;
    for (char c : keyPath) {
        if (c == '/')
            c = '\\';
        // Example: "/a//b/" becomes "a\b". The leading slash is dropped while out is empty, and
        // the doubled one because out already ends in a backslash. The loop below trims the
        // trailing one.
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        // Brackets would end the section header early; they cannot be part of a stored key path.
        if (c == '[' || c == ']')
            c = '_';
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

Registry::Registry(std::string path) : path_(path.empty() ? configFolder() + "/registry.ini" : std::move(path)) {}

bool Registry::setText(const std::string &keyPath, const std::string &name, const std::string &value) {
    makeFolders(folderOf(path_));
    return writeProfileString(path_, normaliseKeyPath(keyPath), storedValueName(name), value);
}

bool Registry::text(const std::string &keyPath, const std::string &name, std::string &value) const {
    ProfileFile file(path_);
    // Every call rereads the file. The warning is printed once per Registry; after that an
    // unreadable file is silent.
    if (file.load() == ProfileFile::LoadStatus::Unreadable && !warned_) {
        warned_ = true;
        messageToStderr("zorvane", "warning: cannot read the registry file " + path_ + "; its values read as missing");
    }
    const std::string section = normaliseKeyPath(keyPath), key = storedValueName(name);
    if (!file.has(section, key))
        return false;
    value = file.get(section, key);
    return true;
}

bool Registry::setInteger(const std::string &keyPath, const std::string &name, int32_t value) {
    return setText(keyPath, name, kDwordPrefix + std::to_string(value));
}

bool Registry::integer(const std::string &keyPath, const std::string &name, int32_t &value) const {
    std::string stored;
    if (!text(keyPath, name, stored) || stored.rfind(kDwordPrefix, 0) != 0)
        return false;
    // Skips the six characters of "dword:". strtoll also accepts leading blanks and a sign. The
    // checks below reject an empty number, trailing text and overflow.
    const char *digits = stored.c_str() + 6;
    char *end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(digits, &end, 10);
    // The range admits both signed and unsigned 32-bit readings. "dword:4294967295" passes and,
    // wrapped through uint32_t, reads back as -1.
    if (end == digits || *end || errno || parsed < INT32_MIN || parsed > UINT32_MAX)
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(parsed));
    return true;
}

} // namespace platform
