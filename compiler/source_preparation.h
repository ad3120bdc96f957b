// Source preparation: the working text (source, the closing `end` line, included files appended),
// the include table that maps lines of included files back to the main program's #include lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace compiler {

// One line of the working text: [start, start + length), without its line end, cut at a zero byte.
struct SourceLine {
    size_t start;
    size_t length;
};

struct IncludedRegion {
    size_t start, end; // offsets of the appended file in the working text
    int rootLine;      // the main program's #include line that (directly or not) brought it in
};

// A character of a UTF-8 source that the Western character set cannot hold: it became '?'.
struct ReplacedCharacter {
    std::string file; // the included file's name as written; empty for the main source
    int line = 0;     // 1-based, counted in that file
    int column = 0;   // 1-based, in characters
    std::string lineText;
};

struct PreparedSource {
    std::string text;
    std::vector<SourceLine> lines; // lines[0] is line 1
    int mainLineCount = 0;         // the source's lines plus the appended "end" line
    size_t mainEnd = 0;            // offset where the included files begin
    std::vector<IncludedRegion> regions;
    int errorKey = 0;        // a COMPILER key when preparation failed
    std::string errorDetail; // what follows the key's text (the file and the reason), or empty
    int errorLine = 0;
    int ownLines = 0; // lines the main source itself has (without the appended "end" line)
    std::vector<ReplacedCharacter> replaced;

    // The main program's line that an error on `line` is reported at.
    int attributedLine(int line) const;
    std::string_view lineText(int line) const;
};

// A line with A to Z folded to lower case outside double quotes.
std::string foldCase(std::string_view line);
// The same into a buffer that is reused from line to line.
void foldCaseInto(std::string_view line, std::string &out);
// False when folding would leave the line as it is (no capital letter at all), so it can be used as it stands.
bool needsFolding(std::string_view line);

// Source files are UTF-8 (with or without a byte order mark) or single-byte Western text. Drops a
// byte order mark and converts UTF-8 to the Western set in place, noting what could not be held.
void convertSourceText(std::string &bytes, const std::string &file, std::vector<ReplacedCharacter> &replaced);

// Builds the working text and expands #include lines; included names are resolved against `folder`.
PreparedSource prepareSource(std::string_view sourceBytes, const std::string &folder);
// The same, working in the given text itself instead of a copy (a file just read: the bytes are
// copied once less). Room for kPreparationRoom more bytes saves a reallocation.
PreparedSource prepareSource(std::string &&sourceBytes, const std::string &folder);
inline constexpr size_t kPreparationRoom = 16; // the zero byte and the closing "end" line

// Source and included files are regular files of at most this size; larger ones, folders, devices
// and pipes are refused with a message instead of being read (a device can be endless, a pipe can
// wait for ever).
inline constexpr size_t kMaxSourceFileBytes = size_t(64) << 20;
// An included file is refused when it would make the working text larger than this.
inline constexpr size_t kMaxWorkingTextBytes = size_t(256) << 20;

// Reads a source file whole (with room for the preparation), refusing what is no source file.
// False with the reason in `why`.
bool readSourceFile(const std::string &path, std::string &text, std::string *why);

} // namespace compiler
