/*
 * Reads the header of an X model file, inflates compressed bodies and splits an uncompressed body
 * into tokens. readXHeader checks the 16-byte header; inflateXBody calls it, then inflates each
 * block with zlib's raw inflater, seeding the dictionary with the block before, and writes a
 * header marked uncompressed in front so the result can go straight to a tokenizer.
 * XTokenizer::next chooses nextText or nextBinary from header.binary, and both move the shared
 * pos_. Once fail has stored an error, every later call gives back the same Error token. A binary
 * list is held in list_ and listLeft_ and handed out one number per call.
 */
#include "engine3d/models/x_tokenizer.h"

#include <charconv>
#include <cstring>
#include <zlib.h>

namespace engine3d::models {
namespace {

// Header layout as read here: bytes 0-3 "xof ", 8-11 the format, 12-15 the float size; a
// compressed file puts a 4-byte declared size right after it.
constexpr size_t kHeaderSize = 16;
// No MSZIP block inflates to more than this, so one buffer of this size holds any valid block.
constexpr size_t kMsZipBlock = 32768;
// Inflated bodies larger than this are refused whatever the file declares.
constexpr uint32_t kMaxInflated = 256u << 20;

// Little-endian; the caller must make sure two bytes remain.
uint16_t wordAt(std::string_view b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
// Little-endian: the bytes 01 02 03 04 give 0x04030201.
uint32_t dwordAt(std::string_view b, size_t at) {
    return uint32_t(wordAt(b, at)) | uint32_t(wordAt(b, at + 2)) << 16;
}

bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isNameChar(char c) {
    // A name may go on with digits, '-' and '.' (so "Frame-1.a" is one name) but cannot start with
    // them, which leaves '-' and '.' free to start numbers.
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool isNumberStart(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Binary token codes of the published format.
enum : uint16_t {
    kTokName = 1,
    kTokString = 2,
    kTokInteger = 3,
    kTokGuid = 5,
    kTokIntegerList = 6,
    kTokFloatList = 7,
    kTokOpenBrace = 0x0a,
    kTokCloseBrace = 0x0b,
    kTokComma = 0x13,
    kTokSemicolon = 0x14,
    kTokTemplate = 0x1f,
};

} // namespace

// The format "tzip" maps to text plus compressed and "bzip" to binary plus compressed; the float
// field must be "0032" or "0064".
bool readXHeader(std::string_view bytes, XHeader &header) {
    if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != "xof ")
        return false;
    const std::string_view format = bytes.substr(8, 4), floats = bytes.substr(12, 4);
    if (format == "txt ")
        header = {false, false, 32};
    else if (format == "bin ")
        header = {true, false, 32};
    else if (format == "tzip")
        header = {false, true, 32};
    else if (format == "bzip")
        header = {true, true, 32};
    else
        return false;
    if (floats == "0064")
        header.floatBits = 64;
    else if (floats != "0032")
        return false;
    return true;
}

bool inflateXBody(std::string_view bytes, std::string &out, std::string &error) {
    XHeader header;
    if (!readXHeader(bytes, header)) {
        error = "not an X file";
        return false;
    }
    if (bytes.size() < kHeaderSize + 4) {
        error = "the compressed body is missing";
        return false;
    }
    // The declared size is checked before anything is inflated: under 16 or over 256 MiB is
    // refused.
    const uint32_t declared = dwordAt(bytes, kHeaderSize);
    if (declared < kHeaderSize || declared > kMaxInflated) {
        error = "the declared size of the inflated file is out of range";
        return false;
    }
    // The format field is swapped for "bin " or "txt ", so readXHeader on the output reports
    // compressed false and the tokenizer reads it directly.
    out.assign(bytes.substr(0, kHeaderSize));
    out.replace(8, 4, header.binary ? "bin " : "txt ");
    z_stream stream{};
    // Negative window bits select raw deflate with no zlib wrapper; each block's "CK" signature is
    // stepped over by hand.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        error = "the inflater could not start";
        return false;
    }
    std::string block(kMsZipBlock, '\0');
    size_t pos = kHeaderSize + 4;
    bool ok = true;
    // Blocks are read while a 4-byte block header fits; fewer trailing bytes are ignored, and a
    // file with no blocks yields just the header.
    while (ok && pos + 4 <= bytes.size()) {
        // Each block holds its inflated size, its packed size (which counts the two "CK" bytes),
        // "CK", then the deflate data.
        const uint16_t inflatedSize = wordAt(bytes, pos), packedSize = wordAt(bytes, pos + 2);
        pos += 4;
        // The packed size is compared with the bytes left by subtraction, which cannot wrap
        // because the loop test keeps pos at or below the size.
        if (packedSize < 2 || packedSize > bytes.size() - pos || bytes.substr(pos, 2) != "CK" ||
            inflatedSize > kMsZipBlock) {
            error = "a compressed block is damaged";
            ok = false;
            break;
        }
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + pos + 2));
        stream.avail_in = packedSize - 2u;
        stream.next_out = reinterpret_cast<Bytef *>(block.data());
        stream.avail_out = uInt(kMsZipBlock);
        // Z_FINISH asks for the whole block in one call; Z_OK and Z_BUF_ERROR are let through, so
        // the block is judged by whether it made exactly inflatedSize bytes.
        const int result = inflate(&stream, Z_FINISH);
        const size_t made = kMsZipBlock - stream.avail_out;
        // Running total: with 100 declared and 90 body bytes already out, a 20-byte block is
        // refused.
        if ((result != Z_STREAM_END && result != Z_OK && result != Z_BUF_ERROR) || made != inflatedSize ||
            out.size() - kHeaderSize + made > declared) {
            error = "a compressed block does not inflate to its declared size";
            ok = false;
            break;
        }
        out.append(block.data(), made);
        // Each block starts from a reset inflater seeded with the previous block's output, so
        // back-references into that block resolve; without the dictionary later blocks fail to
        // inflate.
        inflateReset(&stream);
        if (made > 0)
            inflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(block.data()), uInt(made));
        pos += packedSize;
    }
    // Reached on success and on every block failure, so zlib's state is released either way.
    inflateEnd(&stream);
    return ok;
}

// A body shorter than the header starts at its end, so the first next() gives End instead of
// reading.
XTokenizer::XTokenizer(std::string_view bytes, const XHeader &header) : bytes_(bytes), header_(header) {
    if (bytes_.size() < kHeaderSize)
        pos_ = bytes_.size();
}

XToken XTokenizer::next() {
    // After an error every call returns the same Error token.
    if (!error_.empty())
        return {XTokenKind::Error, error_, 0};
    return header_.binary ? nextBinary() : nextText();
}

std::string XTokenizer::where() const {
    return header_.binary ? "byte " + std::to_string(pos_) : "line " + std::to_string(line_);
}

XToken XTokenizer::fail(const std::string &why) {
    error_ = why;
    // Moving pos_ to the end as well stops both readers.
    pos_ = bytes_.size();
    return {XTokenKind::Error, why, 0};
}

XToken XTokenizer::nextText() {
    // Spaces, tabs, CR and NUL bytes are skipped; '#' and '//' comments run up to the newline,
    // which the next pass counts.
    for (;;) {
        if (pos_ >= bytes_.size())
            return {};
        const char c = bytes_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\0') {
            ++pos_;
        } else if (c == '#' || (c == '/' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '/')) {
            while (pos_ < bytes_.size() && bytes_[pos_] != '\n')
                ++pos_;
        } else {
            break;
        }
    }
    const char c = bytes_[pos_];
    const size_t start = pos_;
    switch (c) {
    case '{':
        ++pos_;
        return {XTokenKind::OpenBrace, {}, 0};
    case '}':
        ++pos_;
        return {XTokenKind::CloseBrace, {}, 0};
    case ',':
    case ';':
        ++pos_;
        return {XTokenKind::Separator, {}, 0};
    case '"': {
        // There are no escapes: the next quote closes the string, and newlines inside it are
        // counted so where() stays right.
        const size_t close = bytes_.find('"', pos_ + 1);
        if (close == std::string_view::npos)
            return fail("a string is not closed");
        XToken token{XTokenKind::String, std::string(bytes_.substr(pos_ + 1, close - pos_ - 1)), 0};
        for (char k : token.text)
            line_ += k == '\n';
        pos_ = close + 1;
        return token;
    }
    case '<': {
        const size_t close = bytes_.find('>', pos_ + 1);
        if (close == std::string_view::npos)
            return fail("a GUID is not closed");
        pos_ = close + 1;
        return {XTokenKind::Guid, std::string(bytes_.substr(start + 1, close - start - 1)), 0};
    }
    default:
        break;
    }
    if (isNameStart(c)) {
        while (pos_ < bytes_.size() && isNameChar(bytes_[pos_]))
            ++pos_;
        std::string name(bytes_.substr(start, pos_ - start));
        // "template" is the only keyword told apart; every other name passes through as a Name.
        if (name == "template")
            return {XTokenKind::Template, name, 0};
        return {XTokenKind::Name, std::move(name), 0};
    }
    if (isNumberStart(c)) {
        // from_chars rejects a leading '+', so it is stepped over; '-' is left for from_chars.
        const char *first = bytes_.data() + pos_ + (c == '+' ? 1 : 0);
        double value = 0;
        const auto [end, ec] = std::from_chars(first, bytes_.data() + bytes_.size(), value);
        // On result_out_of_range from_chars leaves value at 0 and still gives the end, so the
        // number is consumed as 0.
        if (ec != std::errc() && ec != std::errc::result_out_of_range) {
            ++pos_; // a lone sign or dot, as in a template's "[...]"
            return {XTokenKind::Other, std::string(1, c), 0};
        }
        pos_ = size_t(end - bytes_.data());
        // Some writers print invalid floats as "1.#QNAN0" or "-1.#IND00": the rest is skipped, 0 kept.
        if (pos_ < bytes_.size() && bytes_[pos_] == '#') {
            value = 0;
            // For "1.#QNAN0" from_chars stops after "1.", and this loop eats "#QNAN0".
            while (pos_ < bytes_.size() && (isNameChar(bytes_[pos_]) || bytes_[pos_] == '#'))
                ++pos_;
        }
        return {XTokenKind::Number, {}, value};
    }
    // Any other character, such as '[' or ']', becomes a one-character Other.
    ++pos_;
    return {XTokenKind::Other, std::string(1, c), 0};
}

bool XTokenizer::readWord(uint16_t &value) {
    // Comparing the bytes left cannot wrap, since pos_ never passes the size.
    if (bytes_.size() - pos_ < 2)
        return false;
    value = wordAt(bytes_, pos_);
    pos_ += 2;
    return true;
}

bool XTokenizer::readDword(uint32_t &value) {
    if (bytes_.size() - pos_ < 4)
        return false;
    value = dwordAt(bytes_, pos_);
    pos_ += 4;
    return true;
}

XToken XTokenizer::nextBinary() {
    // Items are read without bounds checks because the count was checked against the bytes left
    // when the list began.
    if (list_ != ListKind::None) {
        if (listLeft_ > 0) {
            --listLeft_;
            XToken token{XTokenKind::Number, {}, 0};
            if (list_ == ListKind::Integers) {
                token.number = double(dwordAt(bytes_, pos_));
                pos_ += 4;
            } else if (header_.floatBits == 64) {
                double d;
                std::memcpy(&d, bytes_.data() + pos_, 8);
                token.number = d;
                pos_ += 8;
            } else {
                float f;
                std::memcpy(&f, bytes_.data() + pos_, 4);
                token.number = f;
                pos_ += 4;
            }
            return token;
        }
        // A finished list ends with a Separator, so readers see one after the numbers as in text.
        list_ = ListKind::None;
        return {XTokenKind::Separator, {}, 0};
    }
    if (pos_ >= bytes_.size())
        return {};
    uint16_t code = 0;
    if (!readWord(code))
        return fail("a token is cut short");
    uint32_t count = 0;
    switch (code) {
    case kTokName:
    case kTokString: {
        // A length longer than the bytes left ends the stream instead of reading past the end.
        if (!readDword(count) || count > bytes_.size() - pos_)
            return fail("a name or string is longer than the file");
        XToken token{code == kTokName ? XTokenKind::Name : XTokenKind::String, std::string(bytes_.substr(pos_, count)),
                     0};
        pos_ += count;
        if (code == kTokName && token.text == "template")
            token.kind = XTokenKind::Template;
        return token;
    }
    case kTokInteger: {
        uint32_t value = 0;
        if (!readDword(value))
            return fail("an integer is cut short");
        return {XTokenKind::Number, {}, double(value)};
    }
    case kTokGuid:
        if (bytes_.size() - pos_ < 16)
            return fail("a GUID is cut short");
        // The GUID bytes are skipped; a binary Guid token carries no text.
        pos_ += 16;
        return {XTokenKind::Guid, {}, 0};
    case kTokIntegerList:
    case kTokFloatList: {
        const size_t itemSize = code == kTokIntegerList ? 4 : size_t(header_.floatBits / 8);
        // Dividing the bytes left avoids overflow: with 100 bytes left and 64-bit floats, at most
        // 12 items are allowed.
        if (!readDword(count) || count > (bytes_.size() - pos_) / itemSize)
            return fail("a list is longer than the file");
        list_ = code == kTokIntegerList ? ListKind::Integers : ListKind::Floats;
        listLeft_ = count;
        // The recursive call hands out the first number at once; a list of count 0 gives its
        // Separator right away.
        return nextBinary();
    }
    case kTokOpenBrace:
        return {XTokenKind::OpenBrace, {}, 0};
    case kTokCloseBrace:
        return {XTokenKind::CloseBrace, {}, 0};
    case kTokComma:
    case kTokSemicolon:
        return {XTokenKind::Separator, {}, 0};
    case kTokTemplate:
        return {XTokenKind::Template, "template", 0};
    default:
        // Punctuation and type keywords of template declarations (0x0c to 0x34) carry no data.
        if ((code >= 0x0c && code <= 0x12) || (code >= 0x28 && code <= 0x34))
            return {XTokenKind::Other, {}, 0};
        // Any other code stops the stream for good.
        return fail("unknown binary token " + std::to_string(code));
    }
}

} // namespace engine3d::models
