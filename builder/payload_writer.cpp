// Writes a standalone game: a copy of the runtime executable with a Payload appended.
#include <algorithm>
#include <iterator>

#include "builder/payload.h"
#include "platform/mapped_file.h"

namespace builder {

namespace {

// A game is read whole into memory and its sizes are 32-bit words: 4 GB is the most it can hold.
constexpr uint64_t kMaxGameSize = UINT32_MAX;

// Writes the value low byte first, the order the reader's wordAt expects: 0x0102 becomes 02 01 00
// 00.
void appendWord(std::string &out, uint32_t value) {
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<char>(value >> (8 * b)));
}

// Always returns false, so a caller can end with `return fail(...)`; the reason is stored only
// when `why` is not null.
bool fail(std::string *why, const std::string &text) {
    if (why)
        *why = text;
    return false;
}

// The runtime without a Payload it may already carry.
size_t runtimeLength(const uint8_t *data, size_t size) {
    // Fewer than 8 bytes cannot hold a terminator and a trailer, so all of it is runtime.
    if (size < 8)
        return size;
    const uint8_t *last = data + size - 4;
    // The last word is taken as the Payload offset S. If a table parses from S, the runtime ends
    // at S. A finished game used as the runtime therefore loses its old Payload instead of
    // carrying it inside the new one. Otherwise the whole file is runtime.
    const uint32_t s = uint32_t(last[0]) | uint32_t(last[1]) << 8 | uint32_t(last[2]) << 16 | uint32_t(last[3]) << 24;
    std::vector<PayloadEntry> entries;
    if (s > size - 8 || !parsePayloadTable(data + s, size - s, s, &entries, nullptr))
        return size;
    return s;
}

} // namespace

// Accepts any name whose last letter is x, so "level1.x" counts. Otherwise only the last three
// characters, lowercased, are compared with the list. No dot is required, so "readme.txt" matches
// "txt" and "notes.doc" matches nothing.
bool isMediaFileName(const std::string &name) {
    static const char *const kExtensions[] = {"bmp", "rle", "dib", "dds", "jpg", "pcx", "png", "psd", "tga", "tif",
                                              "wav", "mp2", "mp3", "avi", "mpg", "mid", "arr", "dat", "txt", "3ds"};
    if (name.empty())
        return false;
    std::string lower = name;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower.back() == 'x')
        return true;
    if (lower.size() < 3)
        return false;
    std::string last = lower.substr(lower.size() - 3);
    return std::find(std::begin(kExtensions), std::end(kExtensions), last) != std::end(kExtensions);
}

bool GameWriter::start(const std::string &target, std::string_view runtime, std::string *why) {
    target_ = target;
    written_ = 0;
    // Eight bytes are kept back for the terminator and the trailer, whose word holds runtimeSize_
    // as a 32-bit value.
    if (runtime.size() > kMaxGameSize - 8)
        return fail(why, "the runtime executable is larger than 4 GB");
    runtimeSize_ = uint32_t(runtime.size());
    // The output is opened as an executable so the finished game can be started directly; the
    // earlier game stays in place until finish commits.
    if (!file_.open(target, why, platform::FileMode::Executable))
        return false;
    if (!file_.write(runtime))
        return writeFailed(why);
    written_ = runtime.size();
    return true;
}

// Both overloads strip any Payload the runtime already carries before copying it.
bool GameWriter::begin(const std::string &target, const std::vector<uint8_t> &runtime, std::string *why) {
    const size_t length = runtimeLength(runtime.data(), runtime.size());
    return start(target, {reinterpret_cast<const char *>(runtime.data()), length}, why);
}

bool GameWriter::begin(const std::string &target, const std::string &runtimeExecutable, std::string *why) {
    // The mapping lives only for this call; start writes its bytes to the output before returning.
    platform::MappedFile runtime;
    if (!runtime.open(runtimeExecutable, why))
        return false;
    const size_t length = runtimeLength(runtime.data(), runtime.size());
    return start(target, {reinterpret_cast<const char *>(runtime.data()), length}, why);
}

bool GameWriter::entryHead(const std::string &name, uint64_t dataSize, std::string *why) {
    // The entry, then at least the terminator and the trailer.
    const uint64_t entrySize = 4 + name.size() + 1 + 4 + dataSize;
    // With name "a.txt" and 3 data bytes, entrySize is 4+5+1+4+3 = 17. The 8 added to it keep room
    // for the terminator and the trailer that finish writes.
    if (dataSize > UINT32_MAX || written_ + entrySize + 8 > kMaxGameSize) {
        // The partly written game is discarded so no oversized file is left behind.
        file_.abandon();
        return fail(why, "the game would be larger than 4 GB");
    }
    std::string head;
    // The length word counts the zero byte, which the reader requires as the name's last byte.
    appendWord(head, uint32_t(name.size() + 1));
    head.append(name);
    head.push_back('\0');
    appendWord(head, uint32_t(dataSize));
    if (!file_.write(head))
        return writeFailed(why);
    // Counts the data bytes as well, before they are written: each caller writes exactly dataSize
    // bytes next or abandons the game.
    written_ += entrySize;
    return true;
}

bool GameWriter::add(const std::string &name, std::string_view bytes, std::string *why) {
    if (!entryHead(name, bytes.size(), why))
        return false;
    // writeFailed always returns false, so a failed write makes the whole expression false.
    return file_.write(bytes) || writeFailed(why);
}

bool GameWriter::add(const std::string &name, platform::InputFile &file, std::string *why) {
    if (!entryHead(name, file.size(), why))
        return false;
    std::string reason;
    // Copies the size measured before the head was written, so the head's size word matches what
    // was copied.
    if (!file_.append(file, file.size(), &reason)) {
        file_.abandon();
        return fail(why, reason);
    }
    // Bytes left after the measured size mean the file grew; its size word would then be wrong, so
    // the game is dropped.
    if (!file.atEnd()) {
        file_.abandon();
        return fail(why, "it grew while it was read");
    }
    return true;
}

bool GameWriter::writeFailed(std::string *why) {
    file_.commit(platform::Durability::Unsynced, why); // names the failed write and removes the temporary file
    return false;
}

bool GameWriter::finish(std::string *why) {
    std::string tail;
    // A zero name length ends the table. The offset written after it is also the file's last word,
    // which is the S the reader checks in both places.
    appendWord(tail, 0);
    appendWord(tail, runtimeSize_);
    file_.write(tail);
    // A game is made again by building it, like a compiled program, so it is not forced to the disk.
    if (!file_.commit(platform::Durability::Unsynced, why))
        return false;
    // written_ grows only after the commit succeeds.
    written_ += tail.size();
    return true;
}

void PayloadWriter::addFile(const std::string &storedName, std::vector<uint8_t> data) {
    files_.push_back({storedName, std::move(data)});
}

bool PayloadWriter::writeEntries(GameWriter &game, std::string *why) const {
    // Entries are written in the order they were added; the reader treats the first one as the
    // program.
    for (const File &f : files_)
        if (!game.add(f.name, {reinterpret_cast<const char *>(f.data.data()), f.data.size()}, why))
            return false;
    return game.finish(why);
}

bool PayloadWriter::writeWithRuntime(const std::vector<uint8_t> &runtime, const std::string &outputPath,
                                     std::string *why) const {
    GameWriter game;
    // If begin fails, writeEntries never runs.
    return game.begin(outputPath, runtime, why) && writeEntries(game, why);
}

bool PayloadWriter::write(const std::string &runtimeExecutable, const std::string &outputPath, std::string *why) const {
    GameWriter game;
    return game.begin(outputPath, runtimeExecutable, why) && writeEntries(game, why);
}

} // namespace builder
