// The archive blocks programs write into file slots and read back, little-endian:
//
//   file block    size n (32 bits), then n bytes
//   folder block  file count c (32 bits), then c times: name length m (32 bits, with the zero),
//                 m bytes of name (the file's path below the folder, "sub\file.dat", zero-ended),
//                 then the file's file block
//
// A block read back comes from a user's file, so nothing in it is trusted: declared sizes are never
// allocated (data moves in pieces and stops where the data ends), a name longer than any path ends
// the block as damaged, and a stored name that could reach outside the target folder (absolute, a
// drive, "..", control characters) is refused. Reading and writing go through byte sources and sinks
// (services/byte_stream.h) and an unpack target, so the parsing runs on memory in tests and under
// the fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/byte_stream.h"

namespace services::archive {

// The longest stored name accepted, its zero included: a host path's limit.
constexpr uint32_t kMaxStoredName = 4096;

// Where unpacked files go.
class UnpackTarget {
  public:
    virtual ~UnpackTarget() = default;
    // Starts the file of a stored name with `size` bytes to come; false skips the record (its bytes
    // are read and dropped all the same).
    virtual bool begin(const std::string &storedName, uint32_t size) = 0;
    virtual void write(std::string_view bytes) = 0;
    // The record ends: all its bytes came (`complete`), or the data ended early.
    virtual void end(bool complete) = 0;
};

bool readWord(ByteSource &in, uint32_t &value);
bool writeWord(ByteSink &out, uint32_t value);

// The folders of a stored name and its file name, or false for a name that must not be unpacked:
// empty, absolute ("\x", "/x"), with a drive or any colon, with a ".." part, or with a control
// character. "." parts and doubled separators are dropped.
bool safeStoredName(std::string_view stored, std::vector<std::string> &parts);

enum class BlockEnd {
    Complete,
    Short,   // the data ended inside the block
    Failed,  // the source failed
    Damaged, // a name length no block can hold
};

// Reads a file block into the target as `name`.
BlockEnd readFileBlock(ByteSource &in, const std::string &name, UnpackTarget &target);
// Reads a folder block, each record into the target under its stored name.
BlockEnd readFolderBlock(ByteSource &in, UnpackTarget &target);

// Writes a file's bytes as a file block (with its size word) or without it. The size is taken when
// the file is opened; a file that shrinks meanwhile is padded with zeros to keep the block whole.
// A file that cannot be opened gives an empty block; false when the sink fails or the file is too
// large for a block.
bool writeFileBlock(ByteSink &out, const std::string &path, bool withSize = true);

struct PackedFile {
    std::string storedName; // "sub\file.dat"
    std::string path;       // host path
    uint64_t size = 0;      // when listed
};
// The largest file a block can hold.
constexpr uint64_t kMaxBlockData = 0xFFFFFFFFu;
// The files of a folder tree depth-first, each folder's entries in listing order with its subfolders
// entered at their place; links are not followed and names no block can hold are left out.
std::vector<PackedFile> folderTree(const std::string &folder);
// Writes the count and every file's record; false when the sink fails.
bool writeFolderBlock(ByteSink &out, const std::vector<PackedFile> &files);

} // namespace services::archive
