// The 32 file slots: opening a file to read or a new file to write, and the sequential binary and
// text reads and writes, little-endian as the files of the system are.
//
// A slot opened to write creates a file that did not exist, so no slot command can replace or
// truncate a user's file. Writes are buffered: a write the disk refuses is reported by the write
// that finds the buffer cannot be emptied, or by closing the slot.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "services/file_family.h"
#include "vm/array_access.h"
#include "vm/machine.h"

namespace services {
namespace {

// The slot of a number in 1..32; nullptr (8213 raised) otherwise.
FileSlot *slotInRange(vm::Machine &m, int32_t number) {
    if (number < 1 || number > kSlotCount) {
        fileError(m, kSlotOutOfRange);
        return nullptr;
    }
    return &fileStateOf(m).slots[static_cast<size_t>(number - 1)];
}

// The slot operand 0 names when it is in range and free to open, with the name of operand 1; nullptr
// after raising 8213 or 8203.
FileSlot *slotToOpen(vm::Machine &m, std::string &name) {
    const int32_t number = intOperand(m, 0);
    name = textOperand(m, 1);
    m.pc += 2;
    FileSlot *slot = slotInRange(m, number);
    if (slot && slot->file) {
        fileError(m, kSlotAlreadyOpen);
        return nullptr;
    }
    return slot;
}

// Reads up to `count` bytes; a read that finds no byte sets the end flag, a failing one raises 8211.
size_t readSome(vm::Machine &m, FileSlot &slot, void *into, size_t count) {
    std::clearerr(slot.file);
    const size_t got = std::fread(into, 1, count, slot.file);
    if (std::ferror(slot.file))
        fileError(m, kReadFailed);
    else if (got == 0 && count > 0)
        slot.atEnd = true;
    return got;
}

void writeAll(vm::Machine &m, FileSlot &slot, const void *bytes, size_t count) {
    std::clearerr(slot.file);
    if (std::fwrite(bytes, 1, count, slot.file) != count)
        fileError(m, kWriteFailed);
}

// 8041 f, name: an existing file, or one packed in a standalone game (read from its extracted copy).
void openToRead(vm::Machine &m) {
    std::string name;
    FileSlot *slot = slotToOpen(m, name);
    if (!slot)
        return;
    const std::string path = readPath(m, name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return fileError(m, kFileNotFound);
    std::FILE *file = std::fopen(path.c_str(), "rbe");
    if (!file)
        return fileError(m, kOpenToReadFailed);
    *slot = FileSlot{file, false};
}

// 8042 f, name: a new file only.
void openToWrite(vm::Machine &m) {
    std::string name;
    FileSlot *slot = slotToOpen(m, name);
    if (!slot)
        return;
    const std::string path = diskPath(m, name);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return fileError(m, kFileExists);
    // "x": created here, never an existing file; "e": not inherited by programs the program starts.
    std::FILE *file = std::fopen(path.c_str(), "wbxe");
    if (!file)
        return fileError(m, kOpenToWriteFailed);
    *slot = FileSlot{file, false};
}

// 8043 f
void closeFile(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    m.pc += 1;
    if (!slot)
        return;
    const bool flushed = std::fclose(slot->file) == 0;
    *slot = FileSlot{};
    if (!flushed)
        fileError(m, kWriteFailed);
}

// 8124 result, f
void slotOpen(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const FileSlot *slot = slotInRange(m, intOperand(m, 1));
    m.pc += 2;
    result.i = slot && slot->file ? 1 : 0;
}

// 8125 result, f
void slotAtEnd(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const FileSlot *slot = slotInRange(m, intOperand(m, 1));
    m.pc += 2;
    result.i = slot && slot->atEnd ? 1 : 0;
}

// 8051, 8052, 8053, 8054 f, d: an unsigned byte or word, or a signed 32-bit integer. A short read
// stores the bytes that arrived, the rest zero.
template <size_t kBytes> void readInteger(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    vm::Cell *d = m.pc[1].cell;
    m.pc += 2;
    if (!slot)
        return;
    uint8_t bytes[4] = {};
    readSome(m, *slot, bytes, kBytes);
    uint32_t value = 0;
    for (size_t k = 0; k < kBytes; ++k)
        value |= uint32_t(bytes[k]) << (8 * k);
    vm::storeIntResult(m, d, static_cast<int32_t>(value));
}

// 8055 f, d
void readReal(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    vm::Cell *d = m.pc[1].cell;
    m.pc += 2;
    if (!slot)
        return;
    uint8_t bytes[4] = {};
    readSome(m, *slot, bytes, 4);
    const uint32_t bits =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    vm::storeRealResult(m, d, value);
}

// 8056 f, d: a line ends at the first byte below 32 or at the end of the file; a carriage return's
// line feed is taken with it. Characters past 255 are read and dropped.
void readLine(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    vm::Cell *d = m.pc[1].cell;
    m.pc += 2;
    if (!slot)
        return;
    std::string line;
    unsigned char byte = 0;
    int ending = -1; // the byte that ended the line; -1 at the end of the file
    while (readSome(m, *slot, &byte, 1) == 1) {
        if (byte < 32) {
            ending = byte;
            break;
        }
        if (line.size() < static_cast<size_t>(vm::kMaxStringLength))
            line += static_cast<char>(byte);
    }
    // A carriage return alone (old Macintosh lines) keeps the byte after it for the next line.
    if (ending == '\r' && readSome(m, *slot, &byte, 1) == 1 && byte != '\n')
        std::ungetc(byte, slot->file);
    vm::storeStringResult(m, d, line.data(), line.size());
}

// 8058 f, n: reads and drops n bytes; fewer set the end flag.
void skipBytes(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    int64_t left = intOperand(m, 1);
    m.pc += 2;
    if (!slot)
        return;
    char buffer[4096];
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(left, sizeof buffer));
        const size_t got = readSome(m, *slot, buffer, want);
        left -= static_cast<int64_t>(got);
        if (got < want) {
            slot->atEnd = true;
            break;
        }
    }
}

// 8061, 8062, 8063, 8064 f, value: the low 1, 2 or 4 bytes.
template <size_t kBytes> void writeInteger(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    const uint32_t value = static_cast<uint32_t>(intOperand(m, 1));
    m.pc += 2;
    if (!slot)
        return;
    uint8_t bytes[4];
    for (size_t k = 0; k < 4; ++k)
        bytes[k] = static_cast<uint8_t>(value >> (8 * k));
    writeAll(m, *slot, bytes, kBytes);
}

// 8065 f, value
void writeReal(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    uint32_t bits;
    std::memcpy(&bits, &m.pc[1].cell->f, sizeof bits);
    m.pc += 2;
    if (!slot)
        return;
    const uint8_t bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    writeAll(m, *slot, bytes, 4);
}

// 8066 f, text: the text and a carriage return and line feed.
void writeLine(vm::Machine &m) {
    FileSlot *slot = openSlot(m, intOperand(m, 0));
    const std::string line = textOperand(m, 1) + "\r\n";
    m.pc += 2;
    if (slot)
        writeAll(m, *slot, line.data(), line.size());
}

constexpr vm::CommandEntry kSlotCommands[] = {
    {8041, &openToRead, "open a file slot to read a file"},
    {8042, &openToWrite, "open a file slot to write a new file"},
    {8043, &closeFile, "close a file slot"},
    {8124, &slotOpen, "1 when a file slot is open"},
    {8125, &slotAtEnd, "1 when a file slot's reads have reached the end"},
    {8051, &readInteger<1>, "read a byte from a file slot"},
    {8052, &readInteger<2>, "read a 16-bit word from a file slot"},
    {8053, &readInteger<4>, "read a 32-bit integer from a file slot"},
    {8054, &readInteger<4>, "read a 32-bit integer from a file slot"},
    {8055, &readReal, "read a real from a file slot"},
    {8056, &readLine, "read a text line from a file slot"},
    {8058, &skipBytes, "skip bytes of a file slot"},
    {8061, &writeInteger<1>, "write a byte to a file slot"},
    {8062, &writeInteger<2>, "write a 16-bit word to a file slot"},
    {8063, &writeInteger<4>, "write a 32-bit integer to a file slot"},
    {8064, &writeInteger<4>, "write a 32-bit integer to a file slot"},
    {8065, &writeReal, "write a real to a file slot"},
    {8066, &writeLine, "write a text line to a file slot"},
};

} // namespace

void registerSlotCommands(vm::Machine &m) {
    vm::registerCommands(m, kSlotCommands);
}

} // namespace services
