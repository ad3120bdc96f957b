/*
 * Turns the outcome of a compile into readable reports. describeError takes a result whose line is
 * already set and fills in the caret column and notes from the compiler's ErrorDetail: a text left
 * open, a suggested spelling, a missing function, the opening word of a block.
 * warnReplacedCharacters and warnUnavailableCommands add warnings. formatReport then writes the
 * error, its notes and the warnings in that order. Message texts come from the language's COMPILER
 * section, with the built-in text used wherever the language's own is empty.
 */
#include "compiler/diagnostics.h"

#include "compiler/compiler_core.h"
#include "compiler/paths.h"
#include "compiler/source_preparation.h"

#include "platform/western_text.h"

#include <algorithm>
#include <map>

namespace compiler {

namespace {

// Returns a copy, because callers such as messageWith edit the text.
std::string messageOf(const LanguageFile &language, int key) {
    const std::string &own = language.text(LanguageFile::Compiler, key);
    return own.empty() ? LanguageFile::builtIn().text(LanguageFile::Compiler, key) : own;
}

// The text of `key` with its "%s" replaced by `value`.
std::string messageWith(const LanguageFile &language, int key, std::string_view value) {
    // Only the first "%s" is replaced; a message without one comes back unchanged.
    std::string text = messageOf(language, key);
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// Gives a 1-based column: the first character above a space. An empty or all-blank line gives 1.
int firstNonBlankColumn(std::string_view line) {
    size_t p = 0;
    while (p < line.size() && static_cast<unsigned char>(line[p]) <= 32)
        ++p;
    return p < line.size() ? static_cast<int>(p) + 1 : 1;
}

// The position of a quote that opens a text never closed on the line; npos when every text closes.
size_t unclosedQuote(std::string_view line) {
    // Each quote flips `open` between its own position and npos, so only an odd count of quotes
    // leaves a result. Example: quotes at 6, 8 and 11 give 6, then npos, then 11.
    size_t open = std::string_view::npos;
    for (size_t p = 0; p < line.size(); ++p)
        if (line[p] == '"')
            open = open == std::string_view::npos ? p : std::string_view::npos;
    return open;
}

bool isWordChar(char c) {
    return isIdentifierChar(c);
}

// Only ASCII letters are changed; other bytes stay as they are.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Names that can be written in a program (operators and the array groups cannot be misspelt).
bool isWrittenName(std::string_view name) {
    // Only a name that begins with a lowercase ASCII letter counts.
    return !name.empty() && name[0] >= 'a' && name[0] <= 'z';
}

// An entry is skipped only when its name equals the one just before it, so a name whose entries
// lie side by side is listed once.
std::vector<std::string_view> commandNames(const Vocabulary &vocabulary) {
    std::vector<std::string_view> names;
    for (const VocabularyEntry &entry : vocabulary.commands())
        if (isWrittenName(entry.name) && (names.empty() || names.back() != entry.name))
            names.push_back(entry.name);
    return names;
}

// User functions are appended without a duplicate check, after the vocabulary's functions.
std::vector<std::string_view> functionNames(const Vocabulary &vocabulary, const Compiler *compiler) {
    std::vector<std::string_view> names;
    for (const VocabularyEntry &entry : vocabulary.functions())
        if (isWrittenName(entry.name) && (names.empty() || names.back() != entry.name))
            names.push_back(entry.name);
    if (compiler)
        for (const UserFunction &function : compiler->functions())
            names.push_back(function.name);
    return names;
}

// The command a misspelt statement probably meant: the statement's first words are compared with
// each name of as many words.
std::string closestCommand(std::string_view statement, const Vocabulary &vocabulary) {
    // Collects at most six runs of identifier characters separated by spaces. It stops at the
    // first character that is neither, so later words are never compared.
    std::vector<std::string> words;
    for (size_t p = 0; p < statement.size() && words.size() < 6;) {
        while (p < statement.size() && statement[p] == ' ')
            ++p;
        size_t end = p;
        while (end < statement.size() && isWordChar(statement[end]))
            ++end;
        if (end == p)
            break;
        words.emplace_back(statement.substr(p, end - p));
        p = end;
    }
    std::string best;
    int bestDistance = 1 << 30;
    // A name of k words is compared with the statement's first k words joined by single spaces.
    // Example: "end  iff" gives "end iff", which lies 1 away from "end if".
    for (std::string_view name : commandNames(vocabulary)) {
        const size_t count = static_cast<size_t>(std::count(name.begin(), name.end(), ' ')) + 1;
        if (count > words.size())
            continue;
        std::string written = words[0];
        for (size_t k = 1; k < count; ++k)
            written += " " + words[k];
        std::string close = closestName(written, {name});
        // An empty `close` keeps the distance at the current best, so it can never replace `best`.
        // This includes an exact match, which closestName rejects.
        int distance = close.empty() ? bestDistance : editDistance(written, name);
        if (distance < bestDistance)
            best = close, bestDistance = distance;
    }
    return best;
}

// True when the name at `column` is stored into (name(...) = value) rather than read.
bool isElementStore(std::string_view line, int column) {
    // `column` is 1-based. The name must be followed directly by '(' and its matching ')', and
    // then, after any spaces, by '='.
    size_t p = static_cast<size_t>(column - 1);
    while (p < line.size() && isWordChar(line[p]))
        ++p;
    if (p >= line.size() || line[p] != '(')
        return false;
    size_t close = matchingParenthesis(line, p);
    if (close == std::string_view::npos)
        return false;
    for (p = close + 1; p < line.size() && line[p] == ' '; ++p) {
    }
    return p < line.size() && line[p] == '=';
}

Diagnostic noteAt(const CompileResult &result, int line, int column, std::string message, std::string lineText) {
    return Diagnostic{result.file, line, column, std::move(message), std::move(lineText)};
}

} // namespace

// Uses optimal string alignment over an (n+1)x(m+1) table, with cost n*m. Example: "pirnt" against
// "print" is 1, since swapping i and r counts as one edit.
int editDistance(std::string_view a, std::string_view b) {
    // Optimal string alignment: a swap of two neighbours counts as one edit.
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// Candidates whose length differs from the word's by more than `allowed` are skipped without a
// distance. The distance has to be above 0, below the word's length and strictly below the best so
// far, so an exact match is never offered and a tie keeps the earlier candidate.
std::string closestName(std::string_view word, const std::vector<std::string_view> &candidates) {
    // Short words allow one slip, longer ones two, long ones three; a word is never "close" to a
    // name it has to be rewritten into entirely.
    const int allowed = word.size() <= 4 ? 1 : word.size() <= 8 ? 2 : 3;
    std::string_view best;
    int bestDistance = allowed + 1;
    for (std::string_view candidate : candidates) {
        const size_t longer = std::max(candidate.size(), word.size()),
                     shorter = std::min(candidate.size(), word.size());
        if (longer - shorter > static_cast<size_t>(allowed))
            continue;
        const int distance = editDistance(word, candidate);
        if (distance > 0 && distance < bestDistance && distance < static_cast<int>(word.size()))
            best = candidate, bestDistance = distance;
    }
    return std::string(best);
}

// Searches the case-folded line for `focus` as given, so `focus` must already be in folded case.
// The first match that is whole at its word-character ends and outside quotes wins (quotes are
// allowed when `focus` starts with one); failing that, the first match of any kind; failing that,
// 0. Example: "x" in `print "x", x` skips index 7 (one quote before it) and returns column 12.
int columnOf(std::string_view line, std::string_view focus) {
    if (focus.empty())
        return 0;
    const std::string folded = foldCase(line);
    const bool wordStart = isWordChar(focus.front()), wordEnd = isWordChar(focus.back());
    size_t first = std::string::npos;
    for (size_t at = folded.find(focus); at != std::string::npos; at = folded.find(focus, at + 1)) {
        if (first == std::string::npos)
            first = at;
        const size_t end = at + focus.size();
        const bool whole = (!wordStart || at == 0 || !isWordChar(folded[at - 1])) &&
                           (!wordEnd || end >= folded.size() || !isWordChar(folded[end]));
        const bool quoted = std::count(folded.begin(), folded.begin() + static_cast<std::ptrdiff_t>(at), '"') % 2 == 1;
        if (whole && (!quoted || focus.front() == '"'))
            return static_cast<int>(at) + 1;
    }
    return first == std::string::npos ? 0 : static_cast<int>(first) + 1;
}

// Does nothing for a result without a positive line.
void describeError(CompileResult &result, const Compiler *compiler, const Vocabulary &vocabulary,
                   const LanguageFile &language, const PreparedSource &source, int compilerLine) {
    if (result.line <= 0)
        return;
    result.lineText = std::string(source.lineText(result.line));
    const std::string_view line = result.lineText;
    // Without a compiler the detail is the default (key 0, no focus, no name kind), so only the
    // unclosed-quote check can move the caret.
    const ErrorDetail detail = compiler ? compiler->errorDetail() : ErrorDetail{};
    // The focus lies on the line the compiler failed on; a report moved elsewhere points at the line.
    const bool ownLine = compilerLine == result.line;
    int column = firstNonBlankColumn(line);

    // The cases are tried in order. With key 50, a quote or a focus is not looked at.
    if (detail.key == 50) {
        column = static_cast<int>(line.size()) + 1; // the end of the program, where the block should close
    } else if (size_t quote = ownLine ? unclosedQuote(line) : std::string_view::npos; quote != std::string::npos) {
        // Whatever the message, a text that runs to the end of the line is the cause.
        column = static_cast<int>(quote) + 1;
        result.notes.push_back(noteAt(result, result.line, column, messageOf(language, kNoteStringNotClosed), {}));
    } else if (int at = ownLine ? columnOf(line, detail.focus) : 0; at > 0) {
        column = at;
    }
    result.column = column;

    // Suggestions are made only when the report stays on the line the compiler failed on.
    if (ownLine && detail.nameKind) {
        std::string suggestion;
        std::string_view written = detail.focus;
        if (detail.nameKind == 'c') {
            // For a command, the text from the caret onwards is compared. After key 50 that
            // substring is empty, since the column lies one past the end.
            suggestion = closestCommand(foldCase(line.substr(static_cast<size_t>(column - 1))), vocabulary);
        } else if (detail.nameKind == 'l' && compiler) {
            const std::vector<std::string> labels = compiler->labelNames();
            suggestion = closestName(written, std::vector<std::string_view>(labels.begin(), labels.end()));
        } else if (detail.nameKind == 'f' || detail.nameKind == 'a') {
            suggestion = closestName(written, functionNames(vocabulary, compiler));
        }
        // An 'a' name with no close match gets the no-such-function note only when it is not an
        // element store, name(...) = value.
        if (!suggestion.empty())
            result.notes.push_back(
                noteAt(result, result.line, column, messageWith(language, kNoteDidYouMean, suggestion), {}));
        else if (detail.nameKind == 'a' && !isElementStore(foldCase(line), column))
            result.notes.push_back(
                noteAt(result, result.line, column, messageWith(language, kNoteNoSuchFunction, written), {}));
    }

    // The opening word of the block the error is about (blocks of included files are not shown).
    if (detail.blockLine > 0 && detail.blockLine <= source.mainLineCount && detail.blockKeyword >= 0) {
        // blockKeyword indexes kStructureKeywords. The note shows that line's own text and points
        // at the keyword, or at its first non-blank column when the keyword is not found.
        const std::string_view keyword = kStructureKeywords[detail.blockKeyword];
        std::string blockText(source.lineText(detail.blockLine));
        int blockColumn = columnOf(blockText, keyword);
        // Key 50 gets the "not closed" note; any other error gets the "still open" note.
        const int key = detail.key == 50 ? kNoteBlockNotClosed : kNoteBlockStillOpen;
        result.notes.push_back(noteAt(result, detail.blockLine,
                                      blockColumn > 0 ? blockColumn : firstNonBlankColumn(blockText),
                                      messageWith(language, key, upper(keyword)), std::move(blockText)));
    }
}

// A character replaced in an included file is reported under that file's name, joined with "/" to
// the main source's folder. An empty file name means the main source.
void warnReplacedCharacters(CompileResult &result, const LanguageFile &language, const PreparedSource &source,
                            const std::string &sourcePath) {
    for (const ReplacedCharacter &replaced : source.replaced) {
        std::string file = sourcePath;
        if (!replaced.file.empty()) {
            const std::string folder = folderOf(sourcePath);
            file = folder.empty() ? replaced.file : folder + "/" + replaced.file;
        }
        result.warnings.push_back(Diagnostic{file, replaced.line, replaced.column,
                                             messageOf(language, kWarnUnrepresentable), replaced.lineText});
    }
}

// `asked` holds kIntTemp flags, enough because forEachCommand passes only codes below kIntTemp.
// `available` is called once per code, and only its first line is kept.
void warnUnavailableCommands(CompileResult &result, const Compiler &compiler, const Vocabulary &vocabulary,
                             const LanguageFile &language, const PreparedSource &source,
                             const std::function<bool(int32_t)> &available) {
    std::vector<bool> asked(size_t(kIntTemp), false);
    std::map<int32_t, int> firstUse; // by code, so each command is named once
    compiler.forEachCommand([&](int32_t code, int line) {
        if (!asked[size_t(code)] && !available(code))
            firstUse.emplace(code, line);
        asked[size_t(code)] = true;
    });
    std::vector<std::pair<int, int32_t>> uses;
    for (const auto &[code, line] : firstUse)
        uses.emplace_back(line, code);
    // The pairs are sorted by line, then by code, so warnings follow the source order.
    std::sort(uses.begin(), uses.end());
    for (const auto &[line, code] : uses) {
        std::string_view name;
        // The name is looked up among the commands first, then among the functions with that code.
        // With neither, the warning reads "command N".
        if (int entry = vocabulary.commandByCode(code); entry >= 0)
            name = vocabulary.commands()[size_t(entry)].name;
        for (const VocabularyEntry &function : vocabulary.functions())
            if (name.empty() && function.code == code)
                name = function.name;
        const int shown = source.attributedLine(line);
        std::string lineText(source.lineText(shown));
        // The name is searched for only when attributedLine keeps the line; otherwise the caret
        // goes to the first non-blank column.
        const int column = shown == line ? columnOf(lineText, name) : 0;
        std::string what = name.empty() ? "command " + std::to_string(code) : std::string(1, '\'');
        if (!name.empty())
            what.append(name).append(1, '\'');
        result.warnings.push_back(Diagnostic{result.file, shown, column > 0 ? column : firstNonBlankColumn(lineText),
                                             messageWith(language, kWarnCommandNotAvailable, what),
                                             std::move(lineText)});
    }
}

namespace {

// "file:line:column: kind: message", then the source line and a caret under the column.
void appendDiagnostic(std::string &out, const Diagnostic &d, const char *kind) {
    // The line is left out when it is 0 or less, and the column when it is 0 or less.
    out += d.file;
    if (d.line > 0) {
        out += ':';
        out += std::to_string(d.line);
        if (d.column > 0) {
            out += ':';
            out += std::to_string(d.column);
        }
    }
    out.append(": ").append(kind).append(": ").append(d.message).append("\n");
    if (d.line <= 0 || d.lineText.empty())
        return; // a note about the error's own place needs no second copy of the line
    // The line and the caret row both start with one space, so they stay aligned.
    out += " " + d.lineText + "\n ";
    // The caret lines up under tabs too, which take the same room as in the line above.
    const size_t before = std::min(d.lineText.size(), static_cast<size_t>(std::max(d.column - 1, 0)));
    for (size_t k = 0; k < before; ++k)
        out += d.lineText[k] == '\t' ? '\t' : ' ';
    out += std::string(static_cast<size_t>(std::max(d.column - 1, 0)) - before, ' ');
    out += "^\n";
}

} // namespace

// The error and its notes appear only for a failed result with a message. Warnings always appear,
// and the whole report is converted with westernToUtf8 once, at the end.
std::string formatReport(const CompileResult &result) {
    std::string out;
    if (!result.ok && !result.message.empty()) {
        appendDiagnostic(out, {result.file, result.line, result.column, result.message, result.lineText}, "error");
        for (const Diagnostic &note : result.notes)
            appendDiagnostic(out, note, "note");
    }
    for (const Diagnostic &warning : result.warnings)
        appendDiagnostic(out, warning, "warning");
    return platform::westernToUtf8(out);
}

} // namespace compiler
