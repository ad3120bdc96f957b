// What a compile report adds around the language file's message: the column of the place, the
// source line, and notes that point at the cause (an open block's opening word, a string that is not
// closed, the name that was probably meant). Everything here runs only after a compile failed or
// when warnings are asked for, so it costs a successful compile nothing.
#pragma once

#include "compiler/compiler.h"

#include <string>
#include <string_view>
#include <vector>

namespace compiler {

class Compiler;
class LanguageFile;
class Vocabulary;
struct PreparedSource;

// Fills the column, the line text and the notes of a failed compile's result. `compilerLine` is the
// line the compiler failed on (the result's line may be another one: the #include line of an error in
// an included file, or the last line for a block that is not closed). `compiler` may be null for
// errors found while the source was prepared.
void describeError(CompileResult &result, const Compiler *compiler, const Vocabulary &vocabulary,
                   const LanguageFile &language, const PreparedSource &source, int compilerLine);

// Warnings for the characters of a UTF-8 source that became '?'.
void warnReplacedCharacters(CompileResult &result, const LanguageFile &language, const PreparedSource &source,
                            const std::string &sourcePath);

// Warnings for the commands a compiled program uses that `available` answers false for, one per
// command at its first use.
void warnUnavailableCommands(CompileResult &result, const Compiler &compiler, const Vocabulary &vocabulary,
                             const LanguageFile &language, const PreparedSource &source,
                             const std::function<bool(int32_t)> &available);

// Edits (insert, delete, replace a character or swap two neighbours) that turn one word into the other.
int editDistance(std::string_view a, std::string_view b);
// The candidate `word` is most likely a misspelling of; empty when none is close enough.
std::string closestName(std::string_view word, const std::vector<std::string_view> &candidates);

// The 1-based column where `focus` stands in `line` (a whole word outside quotes preferred); 0 when
// it is not there.
int columnOf(std::string_view line, std::string_view focus);

} // namespace compiler
