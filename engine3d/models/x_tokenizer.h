// The tokens of an X model file, whatever its encoding: the 16-byte header says text or binary,
// 32- or 64-bit floats, and whether the body is stored as MSZIP blocks (raw deflate, each block
// using the one before it as its dictionary), which are inflated first.
//
// Binary integer and float lists come out one number at a time, so a reader sees the same stream
// of names, strings, numbers and punctuation from every encoding. Nothing a file declares is
// trusted: a list or string longer than the bytes left ends the stream with an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine3d::models {

enum class XTokenKind {
    Name,       // an identifier
    String,     // a quoted string (text) or string token (binary)
    Number,     // an integer or a float
    Guid,       // <...> in text, 16 bytes in binary
    OpenBrace,  // {
    CloseBrace, // }
    Separator,  // , or ; (data separators carry no meaning for the reader)
    Template,   // the keyword introducing a template declaration
    Other,      // punctuation and type keywords of template declarations
    End,
    Error,
};

struct XToken {
    XTokenKind kind = XTokenKind::End;
    std::string text; // names and strings
    double number = 0;
};

struct XHeader {
    bool binary = false;
    bool compressed = false;
    int floatBits = 32;
};

// The header of an X file; false when the 16 bytes are not one.
bool readXHeader(std::string_view bytes, XHeader &header);

// The body of a compressed file inflated (the 16-byte header kept in front, marked uncompressed);
// false with a reason when a block is damaged or the output would pass the declared size.
bool inflateXBody(std::string_view bytes, std::string &out, std::string &error);

class XTokenizer {
  public:
    // `bytes` must outlive the tokenizer and hold an uncompressed body (see inflateXBody).
    XTokenizer(std::string_view bytes, const XHeader &header);

    XToken next();
    // Where an error stopped the stream: a line in text, a byte offset in binary.
    std::string where() const;
    const std::string &error() const { return error_; }
    // Numbers of a binary list still to come after the current one (0 in text): room a reader may
    // reserve, already checked against the bytes left.
    size_t numbersAhead() const { return list_ == ListKind::None ? 0 : listLeft_; }

  private:
    XToken nextText();
    XToken nextBinary();
    XToken fail(const std::string &why);
    bool readWord(uint16_t &value);
    bool readDword(uint32_t &value);

    std::string_view bytes_;
    XHeader header_;
    size_t pos_ = 16;
    int line_ = 1;
    std::string error_;
    // A binary list being handed out one number at a time.
    enum class ListKind { None, Integers, Floats } list_ = ListKind::None;
    uint32_t listLeft_ = 0;
};

} // namespace engine3d::models
