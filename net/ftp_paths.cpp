/*
 * Checks and converts the names the FTP commands use. It parses a server text into host and port,
 * resolves remote paths against a remote folder by text alone, encodes them as FTP URL paths, and
 * maps the program's names to host paths, with downloads kept inside a given folder. The functions
 * keep no state between calls. Each failing check writes its reason into `why` and leaves the
 * other outputs as they were.
 */
#include "net/ftp_paths.h"

#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace net {
namespace {

// The characters a host name may hold; urlPath also leaves these, with '~', unencoded.
bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool isAddress6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// At most five digits keeps `value` within 99999, so the int cannot overflow before the range
// check. Leading zeros pass ("021" gives 21), and `port` is written only on success.
bool parsePort(std::string_view digits, int &port) {
    if (digits.empty() || digits.size() > 5)
        return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

// Splits on either separator and drops empty parts, so "/a//b/" gives {"a", "b"}. The views point
// into `path`, which must outlive them.
std::vector<std::string_view> partsOf(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// True when each element of `outer` equals the element of `inner` at the same position. Elements
// are compared whole, so "/a/b" is inside "/a" but "/ab" is not, and a path is inside itself.
bool isInside(const std::filesystem::path &inner, const std::filesystem::path &outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) // a final separator of the outer path
            continue;
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

} // namespace

bool parseServer(std::string_view text, ServerAddress &address, std::string &why) {
    const auto invalid = [&](const char *what) {
        why = std::string("the server ") + what + " of " + std::string(text) + " is not valid";
        return false;
    };
    std::string_view rest = text;
    // The scheme is accepted only all in lower case or all in upper case.
    if (rest.size() >= 6 && (rest.substr(0, 6) == "ftp://" || rest.substr(0, 6) == "FTP://"))
        rest.remove_prefix(6);
    // Only one final '/' is dropped; any other '/' fails the name check or the port digits.
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    ServerAddress parsed;
    // The first ':' ends a name, so a second colon in an unbracketed text reaches parsePort and is
    // refused.
    size_t hostEnd = rest.find(':');
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        // There must be at least two characters between the brackets: "[::]" passes, "[:]" does
        // not.
        if (close == std::string_view::npos || close < 3)
            return invalid("address");
        parsed.host = std::string(rest.substr(1, close - 1));
        for (char c : parsed.host)
            if (!isAddress6Character(c))
                return invalid("address");
        hostEnd = close + 1;
        // After ']' only the end of the text or ":port" may follow, e.g. "[::1]:2121" gives host
        // "::1" and port 2121.
        if (hostEnd < rest.size() && rest[hostEnd] != ':')
            return invalid("address");
    } else {
        parsed.host = std::string(rest.substr(0, hostEnd));
        // 253 characters is the longest name DNS allows.
        if (parsed.host.empty() || parsed.host.size() > 253)
            return invalid("name");
        for (char c : parsed.host)
            if (!isHostCharacter(c))
                return invalid("name");
    }
    // Without a ':' the default port 21 stays. A ':' with nothing after it gives empty digits,
    // which are refused.
    if (hostEnd < rest.size() && !parsePort(rest.substr(hostEnd + 1), parsed.port))
        return invalid("port");
    address = parsed;
    return true;
}

std::string urlAuthority(const ServerAddress &address) {
    // A ':' in the host marks an IPv6 address, which needs brackets so that its colons are not
    // read as the port separator.
    const bool address6 = address.host.find(':') != std::string::npos;
    return (address6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

bool hasControlCharacter(std::string_view text) {
    for (char c : text) {
        // Read as unsigned so that bytes of 0x80 and above, such as UTF-8, are not counted as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

std::string resolveRemote(std::string_view folder, std::string_view name) {
    // A name starting with a separator ignores the folder. A ".." at the top is dropped, so folder
    // "/pub/a" with "../b/./c" gives "/pub/b/c".
    const bool fromTop = !name.empty() && isSeparator(name.front());
    const bool absolute = fromTop || (!folder.empty() && folder.front() == '/');
    std::vector<std::string_view> parts;
    if (!fromTop)
        parts = partsOf(folder);
    for (std::string_view part : partsOf(name)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // A relative result with no parts is "", meaning the session's starting folder; an absolute
    // one is "/".
    std::string path = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += '/';
        path += parts[i];
    }
    return path;
}

std::string urlPath(std::string_view path, bool folder) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // A plain leading '/' in an FTP URL only separates the path from the host, so an absolute path
    // is marked by an encoded one.
    std::string url = !path.empty() && path.front() == '/' ? "%2F" : "";
    const std::vector<std::string_view> parts = partsOf(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            url += '/';
        for (char c : parts[i]) {
            const auto byte = static_cast<unsigned char>(c);
            if (isHostCharacter(c) || c == '~') {
                url += c;
            } else {
                // Two upper-case hex digits per byte, e.g. a space (0x20) becomes "%20".
                url += '%';
                url += kHex[byte >> 4];
                url += kHex[byte & 15];
            }
        }
    }
    if (folder && !parts.empty())
        url += '/';
    return url;
}

std::string localPath(const std::string &name) {
    return platform::PathMapper().map(name, platform::currentDirectory());
}

bool downloadTarget(const std::string &name, const std::string &folder, std::string &path, std::string &why) {
    if (name.empty()) {
        why = "no local file name was given";
        return false;
    }
    // A leading separator or a drive letter ("C:x") makes the name absolute.
    if (isSeparator(name.front()) || (name.size() >= 2 && name[1] == ':')) {
        why = "the local file " + name + " is not in the current folder: downloads go to relative names only";
        return false;
    }
    for (std::string_view part : partsOf(name))
        if (part == "..") {
            why = "the local file " + name + " names a parent folder: downloads stay in the current folder";
            return false;
        }
    if (isSeparator(name.back())) {
        why = "the local file " + name + " names a folder";
        return false;
    }
    std::string mapped = platform::PathMapper().map(name, folder);
    // The error_code overloads report failures instead of throwing. A name that does not exist yet
    // is not a directory, so it passes the next check.
    std::error_code error, folderError, parentError;
    if (std::filesystem::is_directory(mapped, error)) {
        why = "the local file " + name + " names a folder";
        return false;
    }
    // A folder of the name may be a link elsewhere: what it leads to must still be inside.
    const auto realFolder = std::filesystem::weakly_canonical(folder, folderError);
    const auto realParent = std::filesystem::weakly_canonical(platform::folderOf(mapped), parentError);
    if (folderError || parentError || !isInside(realParent, realFolder)) {
        why = "the local file " + name + " leads outside the current folder";
        return false;
    }
    path = mapped;
    return true;
}

std::string lastPart(std::string_view name) {
    const size_t separator = name.find_last_of("/\\");
    // "a/b.txt" gives "b.txt"; "a/" gives "".
    return std::string(separator == std::string_view::npos ? name : name.substr(separator + 1));
}

} // namespace net
