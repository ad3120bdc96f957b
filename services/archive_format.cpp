/*
 * Reads and writes archive blocks, where every number is a little-endian 32-bit word. A file block
 * is a size word followed by that many data bytes. A folder block is a count word followed by
 * records, each a name-length word, the zero-ended stored name and a file block. The readers pull
 * bytes from a ByteSource and hand each accepted record to an UnpackTarget as begin, then write
 * pieces, then end. The writers copy disk files into a ByteSink, and folderTree gathers the list
 * that writeFolderBlock takes.
 */
#include "services/archive_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/directory_listing.h"

namespace services::archive {
namespace {

// The piece size of both copy loops, each of which keeps one such buffer on the stack.
constexpr size_t kPiece = 65536;
// Folders deeper than this are not walked: no program packs such a tree, and the walk stays small.
constexpr int kMaxTreeDepth = 64;

// Moves `size` bytes from the source to the target (when `keep`), piece by piece.
BlockEnd moveData(ByteSource &in, uint32_t size, UnpackTarget *target) {
    char piece[kPiece];
    uint32_t left = size;
    while (left > 0) {
        const size_t want = std::min<size_t>(left, sizeof piece);
        const size_t got = in.read(piece, want);
        if (target && got > 0)
            target->write(std::string_view(piece, got));
        left -= static_cast<uint32_t>(got);
        // A short read ends the copy. The target hears end(false), and the source's error state
        // decides whether the result is Failed or Short.
        if (got < want)
            break;
    }
    if (target)
        target->end(left == 0);
    return left == 0 ? BlockEnd::Complete : in.failed() ? BlockEnd::Failed : BlockEnd::Short;
}

BlockEnd endOfShortRead(const ByteSource &in) {
    return in.failed() ? BlockEnd::Failed : BlockEnd::Short;
}

// Stored names join levels with a backslash, so a file b.txt in a subfolder s gives s\b.txt. Links
// are skipped. A name of kMaxStoredName bytes or more is left out, because its written length adds
// the ending zero and readFolderBlock refuses lengths over kMaxStoredName.
void walk(const std::string &folder, const std::string &prefix, int depth, std::vector<PackedFile> &files) {
    std::vector<platform::DirectoryEntry> entries;
    if (depth > kMaxTreeDepth || !platform::listDirectory(folder, entries))
        return;
    for (const platform::DirectoryEntry &entry : entries) {
        if (entry.link)
            continue;
        const std::string stored = prefix + entry.name, path = folder + "/" + entry.name;
        if (entry.folder)
            walk(path, stored + "\\", depth + 1, files);
        else if (stored.size() < kMaxStoredName)
            files.push_back({stored, path, entry.size});
    }
}

} // namespace

bool readWord(ByteSource &in, uint32_t &value) {
    // Zeroed first so a short read still yields a defined value. Bytes 10 27 00 00 give 0x2710.
    uint8_t bytes[4] = {};
    const bool whole = in.read(bytes, 4) == 4;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return whole;
}

bool writeWord(ByteSink &out, uint32_t value) {
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    return out.write(std::string_view(bytes, 4));
}

bool safeStoredName(std::string_view stored, std::vector<std::string> &parts) {
    parts.clear();
    std::string part;
    bool safe = !stored.empty() && stored[0] != '\\' && stored[0] != '/';
    // Runs one step past the end with a virtual separator so the last part is flushed. Empty and
    // "." parts are dropped, and ".." refuses the whole name: a\.\b//c gives a, b and c, while
    // a\..\b is refused.
    for (size_t i = 0; safe && i <= stored.size(); ++i) {
        const char c = i < stored.size() ? stored[i] : '\\';
        if (static_cast<unsigned char>(c) < 32 || c == ':') {
            safe = false;
        } else if (c != '\\' && c != '/') {
            part += c;
        } else {
            safe = part != "..";
            if (!part.empty() && part != ".")
                parts.push_back(std::move(part));
            part.clear();
        }
    }
    if (!safe)
        parts.clear();
    // A name with no real part, such as ".", is refused as well.
    return safe && !parts.empty();
}

BlockEnd readFileBlock(ByteSource &in, const std::string &name, UnpackTarget &target) {
    uint32_t size = 0;
    if (!readWord(in, size))
        return endOfShortRead(in);
    // A refused record's data is still read past with no target, so the source ends up at the next
    // record.
    return moveData(in, size, target.begin(name, size) ? &target : nullptr);
}

BlockEnd readFolderBlock(ByteSource &in, UnpackTarget &target) {
    uint32_t count = 0;
    if (!readWord(in, count))
        return endOfShortRead(in);
    // The count is only an upper bound: every record must arrive, so the data ends the loop.
    for (uint32_t record = 0; record < count; ++record) {
        uint32_t length = 0;
        if (!readWord(in, length))
            return endOfShortRead(in);
        if (length == 0 || length > kMaxStoredName)
            return BlockEnd::Damaged;
        std::string name(length, '\0');
        if (in.read(name.data(), length) != length)
            return endOfShortRead(in);
        // Writers store the name with its ending zero, so "a.txt" arrives as six bytes.
        name.resize(std::strlen(name.c_str())); // up to the first zero
        if (const BlockEnd end = readFileBlock(in, name, target); end != BlockEnd::Complete)
            return end;
    }
    return BlockEnd::Complete;
}

bool writeFileBlock(ByteSink &out, const std::string &path, bool withSize) {
    std::FILE *file = std::fopen(path.c_str(), "rbe");
    uint64_t size = 0;
    // A file that cannot be opened counts as size 0, so only the size word, if asked for, is
    // written.
    if (file) {
        if (std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= 0)
            size = static_cast<uint64_t>(std::ftell(file));
        std::rewind(file);
    }
    if (size > kMaxBlockData) {
        std::fclose(file);
        return false;
    }
    bool ok = !withSize || writeWord(out, static_cast<uint32_t>(size));
    char piece[kPiece];
    for (uint64_t left = size; ok && left > 0;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, sizeof piece));
        size_t got = file ? std::fread(piece, 1, want, file) : 0;
        // If the file yields fewer bytes than its measured size, the rest is zero-filled so the
        // data still matches the size word already written.
        if (got < want) {
            std::memset(piece + got, 0, want - got);
            got = want;
        }
        ok = out.write(std::string_view(piece, got));
        left -= got;
    }
    if (file)
        std::fclose(file);
    return ok;
}

std::vector<PackedFile> folderTree(const std::string &folder) {
    std::vector<PackedFile> files;
    walk(folder, "", 0, files);
    return files;
}

bool writeFolderBlock(ByteSink &out, const std::vector<PackedFile> &files) {
    if (files.size() > std::numeric_limits<uint32_t>::max() || !writeWord(out, static_cast<uint32_t>(files.size())))
        return false;
    for (const PackedFile &file : files) {
        // The length counts the ending zero that c_str supplies, and that zero is written with the
        // name.
        const uint32_t length = static_cast<uint32_t>(file.storedName.size() + 1);
        if (!writeWord(out, length) || !out.write(std::string_view(file.storedName.c_str(), length)) ||
            !writeFileBlock(out, file.path))
            return false;
    }
    return true;
}

} // namespace services::archive
