/*
 * Turns a drawn font into one byte string and back: a magic line, the key, the family, the cell
 * and ascent as 32-bit little-endian words, then 256 glyph records in byte order, each six words
 * followed by its bits. rememberFont writes that string into the cache folder under a name made
 * with platform::hashName from the key, and RememberedFont::recall reads the whole file and hands
 * it to decode. decode keeps the bytes, and check validates every record while noting where each
 * one starts in glyphAt_. glyph() later re-reads one record at that offset. Because the key
 * carries the font file's identity on disk and the FreeType version, a changed file or library
 * gives a new key, and a stored key that differs is refused.
 */
#include "display/fonts/font_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <charconv>
#include <cstring>

#include "display/codecs/byte_reader.h"
#include "display/codecs/byte_writer.h"
#include "platform/files.h"

namespace display {
namespace {

constexpr char kMagic[] = "zorvane font 1\n";
constexpr size_t kMagicLength = sizeof kMagic - 1;
// Any side or offset beyond 160 pixels (four times the 40-pixel cell limit) cannot belong to a
// remembered font, so such a record marks the file as damaged.
constexpr int kMaxGlyphSide = 4 * kMaxRememberedCell;

void putText(std::string &out, const std::string &text) {
    codecs::put32le(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// The length is read as signed, so a word with its top bit set comes out negative and is refused
// like one over `limit`.
bool readText(codecs::ByteReader &in, std::string &out, size_t limit) {
    const int32_t length = in.i32le();
    if (!in.ok() || length < 0 || size_t(length) > limit)
        return false;
    const auto bytes = in.take(size_t(length));
    out.assign(bytes.begin(), bytes.end());
    return in.ok();
}

// A glyph record's six words; false when they cannot be a glyph of a remembered font.
bool readGlyphHeader(codecs::ByteReader &in, FontGlyph &g) {
    for (int *field : {&g.left, &g.top, &g.width, &g.rows, &g.pitch, &g.advance})
        *field = in.i32le();
    // Requiring pitch == (width + 7) / 8 (width 9 gives pitch 2) ties the bit count to the header,
    // so the pitch * rows that check skips and glyph() takes is the length that was checked.
    return in.ok() && g.width >= 0 && g.width <= kMaxGlyphSide && g.rows >= 0 && g.rows <= kMaxGlyphSide &&
           g.pitch == (g.width + 7) / 8 && g.left >= -kMaxGlyphSide && g.left <= kMaxGlyphSide &&
           g.top >= -kMaxGlyphSide && g.top <= kMaxGlyphSide && g.advance >= -kMaxGlyphSide &&
           g.advance <= kMaxGlyphSide;
}

std::string fileFor(const std::string &key) {
    return platform::cacheFolder() + "/font-" + platform::hashName(key);
}

} // namespace

std::string rememberedFontKey(const std::string &path, int index, int size, bool bold, bool italic, bool fileIsBold,
                              bool fileIsItalic) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // Plain number conversion: this runs at every start, and formatted printing costs a first use.
    std::string key = path;
    // Each number follows a '|', so a face at index 0 and size 16 gives "path|0|16|...", and the
    // bools become 0 or 1.
    for (long long value :
         {static_cast<long long>(index), static_cast<long long>(size), static_cast<long long>(bold),
          static_cast<long long>(italic), static_cast<long long>(fileIsBold), static_cast<long long>(fileIsItalic),
          static_cast<long long>(info.st_dev), static_cast<long long>(info.st_ino),
          static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
          static_cast<long long>(info.st_mtim.tv_nsec), static_cast<long long>(FREETYPE_MAJOR),
          static_cast<long long>(FREETYPE_MINOR), static_cast<long long>(FREETYPE_PATCH)}) {
        // 24 characters hold any long long, which needs at most 20 including the sign.
        char digits[24];
        key += '|';
        key.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    return key;
}

std::string encodeRememberedFont(const std::string &key, const FontPicture &font) {
    std::string out(kMagic, kMagicLength);
    putText(out, key);
    putText(out, font.family);
    codecs::put32le(out, static_cast<uint32_t>(font.cell));
    codecs::put32le(out, static_cast<uint32_t>(font.ascent));
    // No glyph count is written: check reads exactly 256 records and then requires the data to
    // end.
    for (const FontGlyph &g : font.glyphs) {
        for (int value : {g.left, g.top, g.width, g.rows, g.pitch, g.advance})
            codecs::put32le(out, static_cast<uint32_t>(value));
        out.append(reinterpret_cast<const char *>(g.bits.data()), g.bits.size());
    }
    return out;
}

bool RememberedFont::check(const std::string &key) {
    if (size_ < kMagicLength || std::memcmp(bytes_, kMagic, kMagicLength) != 0)
        return false;
    codecs::ByteReader in({bytes_, size_}, kMagicLength);
    std::string storedKey;
    if (!readText(in, storedKey, 4096) || storedKey != key || !readText(in, family_, 4096))
        return false;
    const int32_t cell = in.i32le(), ascent = in.i32le();
    // The cell is limited to 1..40 as rememberFont is, and the ascent must lie within the cell.
    if (!in.ok() || cell < 1 || cell > kMaxRememberedCell || ascent < 0 || ascent > cell)
        return false;
    cell_ = cell;
    ascent_ = ascent;
    for (uint32_t &at : glyphAt_) {
        at = static_cast<uint32_t>(in.position());
        FontGlyph g;
        if (!readGlyphHeader(in, g))
            return false;
        in.skip(size_t(g.pitch) * size_t(g.rows));
    }
    // Bytes left over after the 256th record also reject the file.
    return in.ok() && in.atEnd();
}

void RememberedFont::glyph(unsigned char byte, FontGlyph &out) const {
    // Checked whole when opened: every record reads.
    codecs::ByteReader in({bytes_, size_}, glyphAt_[byte]);
    readGlyphHeader(in, out);
    const auto bits = in.take(size_t(out.pitch) * size_t(out.rows));
    out.bits.assign(bits.begin(), bits.end());
}

std::unique_ptr<RememberedFont> RememberedFont::decode(const std::string &key, std::string bytes) {
    auto font = std::unique_ptr<RememberedFont>(new RememberedFont);
    font->ownBytes_ = std::move(bytes);
    // bytes_ points into ownBytes_, so the view lives exactly as long as the font that owns the
    // string.
    font->bytes_ = reinterpret_cast<const uint8_t *>(font->ownBytes_.data());
    font->size_ = font->ownBytes_.size();
    return font->check(key) ? std::move(font) : nullptr;
}

std::unique_ptr<RememberedFont> RememberedFont::recall(const std::string &key) {
    // Read rather than mapped: a file cut short by someone else while mapped would fault the run.
    std::string bytes;
    // An empty key means the font file could not be looked at, so nothing is looked up.
    if (key.empty() || !platform::readFile(fileFor(key), bytes))
        return nullptr;
    return decode(key, std::move(bytes));
}

// A cache needs no flush to disk: a file a crash leaves short is rejected when read, and drawn afresh.
void rememberFont(const std::string &key, const FontPicture &font) {
    // Cells over 40 are not written, because check would refuse them when read.
    if (key.empty() || font.cell > kMaxRememberedCell || !platform::makeFolders(platform::cacheFolder()))
        return;
    platform::writeFileAtomically(fileFor(key), encodeRememberedFont(key, font), nullptr,
                                  platform::Durability::Unsynced);
}

} // namespace display
