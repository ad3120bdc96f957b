// Statements: labels, function headers, the special shapes (one-line if, for, dim, select),
// assignments, user function calls and vocabulary commands.
#include "compiler/compiler_core.h"

#include <algorithm>
#include <array>

namespace compiler {

namespace {

// Name of the hidden variable that select and case share. Select sets it to 0, a matching case
// sets it to 1, and case default tests it for 0, so the default part runs only when no earlier
// case matched.
constexpr const char *kSelectVariable = "welldoneifyoufindthistempvarkaz";
// compileStatement fails with key 43 once depth_ reaches this, since shapes such as one-line if,
// for and select compile their parts through nested compileStatement calls.
constexpr int kMaxRewriteDepth = 200; // statements rewritten into statements: bounded by the line length

// Words from..to joined by single blanks, appended to `out`.
void appendWords(const Words &words, size_t from, size_t to, std::string &out) {
    // The blank goes only between words added in this call, never after what `out` already held.
    // For example, "if " plus the words a, =, 1 gives "if a = 1".
    size_t start = out.size();
    // An index past the end is harmless: the loop also stops at words.size().
    for (size_t i = from; i < to && i < words.size(); ++i) {
        if (out.size() > start)
            out += ' ';
        out += words[i];
    }
}

std::string joinWords(const Words &words, size_t from, size_t to) {
    std::string out;
    appendWords(words, from, to, out);
    return out;
}

// Position of the first `c` outside quotes (and, when asked, outside parentheses); npos when none.
size_t findOutside(std::string_view text, char c, bool outsideParentheses) {
    // A character counts only when scan.step accepts it. With `outsideParentheses`, it must also
    // be at a scanner depth of zero or below.
    QuoteScanner scan;
    for (size_t p = 0; p < text.size(); ++p)
        if (scan.step(text[p]) && text[p] == c && (!outsideParentheses || scan.depth <= 0))
            return p;
    return std::string_view::npos;
}

// `(` directly after a letter, digit, $ or # outside quotes: the start of an element or call.
size_t findElementParenthesis(std::string_view text) {
    // The quote state flips on the character before p, so a quote at offset 0 is seen at p = 1. A
    // '(' at offset 0 has no name character before it and is never returned. For example, "x(5)"
    // gives 1, and `"a(b"` gives npos.
    bool quoted = false;
    for (size_t p = 1; p < text.size(); ++p) {
        if (text[p - 1] == '"')
            quoted = !quoted;
        if (!quoted && text[p] == '(' && isNameChar(text[p - 1]))
            return p;
    }
    return std::string_view::npos;
}

// Outside quotes: <> becomes !, " and " becomes &, " or " becomes |.
std::string conditionWords(std::string text) {
    // Each pair is replaced in a pass of its own, in this order, and a pass is skipped when the
    // word occurs nowhere, not even in quotes. For example, `a<>b and c or "x or y"` becomes
    // `a!b&c|"x or y"`; the blanks around and/or are consumed, and "band" is left alone.
    static constexpr struct {
        const char *from;
        const char *to;
    } kWords[] = {{"<>", "!"}, {" and ", "&"}, {" or ", "|"}};
    for (const auto &word : kWords) {
        if (text.find(word.from) == std::string::npos)
            continue;
        std::string out;
        out.reserve(text.size());
        bool quoted = false;
        size_t length = std::char_traits<char>::length(word.from);
        for (size_t p = 0; p < text.size();) {
            if (text[p] == '"')
                quoted = !quoted;
            if (!quoted && text.compare(p, length, word.from) == 0) {
                out += word.to;
                p += length;
            } else {
                out += text[p++];
            }
        }
        text = std::move(out);
    }
    return text;
}

// Drops every leading byte up to 32, so control characters go as well as blanks.
std::string_view ltrimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    return text;
}

} // namespace

namespace {

// Characters that neither end a word nor change the quoting: most of a statement.
constexpr std::array<bool, 256> kPlainWordChars = [] {
    // True for bytes 33 to 255 except '"' and ':'. Blanks, control bytes, quotes and colons are
    // what end a word or change the quoting.
    std::array<bool, 256> plain{};
    for (int c = 33; c < 256; ++c)
        plain[c] = c != '"' && c != ':';
    return plain;
}();

} // namespace

// Outside quotes, a word ends at any byte up to 32. A ':' ends the word before it and begins the
// next one, so "a:b" gives a and :b, and "x : y" gives x, : and y. Quoted text stays in one word,
// blanks included.
void splitWords(std::string_view statement, Words &out) {
    out.list.clear();
    out.cleaned.clear();
    bool quoted = false;
    size_t start = std::string_view::npos; // start of the word being read
    bool control = false;                  // the word holds characters below 32 (dropped)
    // Closes the word that began at `start`, if one is open. Words are views into `statement`, or
    // into out.cleaned when control bytes had to be removed.
    auto finish = [&](size_t end) {
        if (start == std::string_view::npos)
            return;
        std::string_view word = statement.substr(start, end - start);
        start = std::string_view::npos;
        // Outside quotes, bytes up to 32 end the word before they can be marked here, so `control`
        // is only ever set by a control byte inside quotes.
        if (control) {
            // Only here does a word need storage of its own; `cleaned` never outgrows the statement.
            if (out.cleaned.capacity() < statement.size())
                out.cleaned.reserve(statement.size());
            size_t from = out.cleaned.size();
            for (char c : word)
                if (static_cast<unsigned char>(c) >= 32)
                    out.cleaned += c;
            word = std::string_view(out.cleaned).substr(from);
        }
        control = false;
        // Trailing blanks can only come from an unclosed quote that runs to the end of the
        // statement.
        while (!word.empty() && word.back() == ' ')
            word.remove_suffix(1);
        // At most 256 words are kept, each cut to 255 characters; later words are dropped.
        if (!word.empty() && out.list.size() < 256)
            out.list.push_back(word.substr(0, 255));
    };
    for (size_t p = 0; p < statement.size(); ++p) {
        char c = statement[p];
        unsigned char u = static_cast<unsigned char>(c);
        // Every character skipped here is plain, so none of them can end the word or change the
        // quoting state.
        if (!quoted && start != std::string_view::npos && kPlainWordChars[u]) {
            // Inside a word outside quotes: run to the next character that matters.
            while (p + 1 < statement.size() && kPlainWordChars[static_cast<unsigned char>(statement[p + 1])])
                ++p;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (!quoted && u <= 32) {
            finish(p);
            continue;
        }
        if (!quoted && c == ':')
            finish(p);
        if (start == std::string_view::npos)
            start = p;
        if (u < 32)
            control = true;
    }
    finish(statement.size());
}

std::vector<std::string> splitWords(std::string_view statement) {
    Words words;
    splitWords(statement, words);
    // The views in `words` point into `statement` and into a buffer that dies with `words`, so
    // they are copied into owned strings.
    return std::vector<std::string>(words.list.begin(), words.list.end());
}

struct Compiler::Match {
    // kind is the shape that matchStatement recognized. entry is an index into
    // vocabulary_.commands(). parameters is the command's text after its name. rest is a statement
    // that compileStatement compiles after this one.
    enum Kind { NotCommand, Remark, OneLineIf, For, Dim, Select, Command } kind = NotCommand;
    int entry = -1;
    std::string parameters;
    std::string rest;
};

bool Compiler::matchStatement(const Words &words, Match &match) {
    // Callers pass only non-empty word lists, and splitWords never stores an empty word, so
    // first[0] exists.
    const std::string_view first = words[0];
    auto laterWord = [&](const char *wanted) {
        for (size_t i = 1; i < words.size(); ++i)
            if (words[i] == wanted)
                return true;
        return false;
    };
    if (first == "rem" || first[0] == '`')
        return match.kind = Match::Remark, true;
    // Only an if with "then" among its later words is the one-line shape; a plain "if cond" goes
    // on to the command lookup below as a block if.
    if (first == "if" && laterWord("then"))
        return match.kind = Match::OneLineIf, true;
    if (first == "for" && laterWord("to"))
        return match.kind = Match::For, true;
    // Dim takes its own path only when its second word holds an element parenthesis, as in "dim
    // a(10)".
    if (first == "dim" && words.size() > 1 && findElementParenthesis(words[1]) != std::string::npos)
        return match.kind = Match::Dim, true;
    if (first == "select" || first == "case" || first == "endcase" || first == "endselect")
        return match.kind = Match::Select, true;

    Words undimWords;
    // For undim, only the leading run of isIdentifierChar characters of the second word is kept,
    // and every later word is dropped. For example, "undim a(5) b" is looked up as "undim a".
    if (first == "undim") {
        undimWords.list = words.list;
        arrayFlag_ = true;
        if (undimWords.size() > 1) {
            size_t cut = 0;
            while (cut < undimWords[1].size() && isIdentifierChar(undimWords[1][cut]))
                ++cut;
            undimWords.list[1] = undimWords[1].substr(0, cut);
        }
        if (undimWords.size() > 2)
            undimWords.list.resize(2);
    }
    const Words &matched = first == "undim" ? undimWords : words;
    // The match is the longest one. The first n words, joined by single blanks, are tried as a
    // command name from the vocabulary's longest word count down to one. With words a, b, c and a
    // longest name of two words, "a b" is tried before "a".
    size_t n = std::min(matched.size(), vocabulary_.longestCommandWords());
    int entry = -1;
    for (; n > 0; --n) {
        if (n == 1) {
            entry = vocabulary_.firstCommand(matched[0]);
            break;
        }
        // The first n words as one name, in a buffer: names longer than 255 characters never match.
        char name[256];
        size_t length = 0;
        // `take` keeps the copy inside the buffer, while `length` still grows by the full word. An
        // overlong name therefore shows up as a length above 255 and is skipped in favour of a
        // shorter n.
        for (size_t i = 0; i < n && length <= 255; ++i) {
            if (i > 0)
                name[length++] = ' ';
            size_t take = std::min(matched[i].size(), sizeof name - length);
            matched[i].copy(name + length, take);
            length += matched[i].size();
        }
        if (length > 255)
            continue;
        entry = vocabulary_.firstCommand(std::string_view(name, length));
        if (entry >= 0)
            break;
    }
    if (entry < 0)
        return match.kind = Match::NotCommand, true;

    const auto &commands = vocabulary_.commands();
    std::string_view name = commands[entry].name;
    std::string_view signature = commands[entry].signature;
    // Entries whose signature starts with 'e' keep their parameters as text. Only the other
    // entries split at ';', and, for input, at ','.
    bool compiled = signature.empty() || signature[0] != 'e';
    std::string &parameters = match.parameters;
    parameters.clear();
    appendWords(matched, n, matched.size(), parameters);
    const bool input = name == "input";
    // For print and read, commas that are outside quotes and parentheses become semicolons, up to
    // the first such colon, so "print a,b" splits at the semicolon below just as "print a;b" does.
    if (name == "print" || name == "read") {
        QuoteScanner scan;
        for (char &c : parameters) {
            if (!scan.step(c) || scan.depth > 0)
                continue;
            if (c == ':')
                break;
            if (c == ',')
                c = ';';
        }
    }
    size_t separator = std::string::npos;
    QuoteScanner scan;
    // The first ':', or qualifying ';' or ',', found outside quotes cuts the parameters.
    // Everything after it becomes `rest`.
    for (size_t p = 0; p < parameters.size() && separator == std::string::npos; ++p) {
        char c = parameters[p];
        if (!scan.step(c))
            continue;
        if (c == ':' || (c == ';' && compiled) || (c == ',' && compiled && input))
            separator = p;
    }
    match.kind = Match::Command;
    match.entry = entry;
    if (separator != std::string::npos) {
        char c = parameters[separator];
        std::string &rest = match.rest;
        rest.assign(parameters, separator + 1);
        parameters.resize(separator);
        // A ';' or ',' cut continues the same command in `rest`. For example, "print a;b" compiles
        // as printc a followed by the statement "print b", and "print a;" leaves only printc a.
        // When the rest begins with ':', as in "print a;:cls", that colon is blanked and the rest
        // is compiled as a statement of its own.
        if (c != ':') {
            bool restIsStatement = ltrimmed(rest).substr(0, 1) == ":";
            if (restIsStatement)
                rest[rest.find(':')] = ' ';
            // The first printc entry at or after index `from`, or -1 when there is none.
            auto firstPrintc = [&](int from) {
                for (int j : vocabulary_.commandsNamed("printc"))
                    if (j >= from)
                        return j;
                return -1;
            };
            if (name == "print" && c == ';') {
                int printc = firstPrintc(entry);
                if (printc >= 0)
                    match.entry = printc;
                if (!restIsStatement && !trimmedView(rest).empty())
                    rest = "print " + rest;
            } else if (name == "input") {
                // Input always starts with the first printc. For example, `input "n";x` becomes
                // printc "n" followed by "input x".
                int printc = firstPrintc(0);
                if (printc >= 0)
                    match.entry = printc;
                if (!restIsStatement)
                    rest = "input " + rest;
            } else if (name == "read" && c == ';') {
                if (!restIsStatement)
                    rest = "read " + rest;
            }
        }
    }
    return true;
}

bool Compiler::isLabelDefinition(std::string_view text, std::string &name) const {
    // Most statements are told at once: a label's line ends in ':' and blanks.
    size_t last = text.size();
    // A line that does not end in ':' and blanks is refused before any scan.
    while (last > 0 && text[last - 1] == ' ')
        --last;
    if (last == 0 || text[last - 1] != ':')
        return false;
    size_t p = 0;
    while (p < text.size() && ((text[p] >= 'a' && text[p] <= 'z') || (text[p] >= '0' && text[p] <= '9') ||
                               text[p] == '_' || (text[p] >= 'A' && text[p] <= 'Z')))
        ++p;
    // The name must be a non-empty run of letters, digits and '_' directly followed by ':', with
    // only blanks after it. For example, "loop1:  " gives loop1, while "a b:" and "a: b" are
    // refused.
    if (p == 0 || p >= text.size() || text[p] != ':')
        return false;
    for (size_t q = p + 1; q < text.size(); ++q)
        if (text[q] != ' ')
            return false;
    name = std::string(text.substr(0, p));
    return true;
}

bool Compiler::compileStatement(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    if (text.empty())
        return true;
    // The check comes before the guard raises depth_, so at most kMaxRewriteDepth levels compile
    // at once.
    if (depth_ >= kMaxRewriteDepth)
        return fail(43);
    // The guard restores depth_ on every return, failures included, so each caller finds its own
    // scratch level again after nested calls.
    struct DepthGuard {
        int &depth;
        explicit DepthGuard(int &d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(depth_);

    // Each depth has its own scratch, so nested statements do not overwrite the words that this
    // level is still reading.
    Words &words = scratch().words;
    splitWords(text, words);
    if (words.empty())
        return true;
    arrayFlag_ = false;
    Match match;
    // While skipping, labels, function headers and every command are ignored. Only the command
    // with code 402 at the start of a statement ends the skip, and whatever follows it on the line
    // is then compiled.
    if (skipMode_) {
        // Only a remend that begins a statement ends the skip; nothing else compiles meanwhile.
        matchStatement(words, match);
        if (match.kind != Match::Command || vocabulary_.commands()[match.entry].code != 402)
            return true;
        skipMode_ = false;
        return compileRest(match.rest);
    }
    std::string label;
    if (isLabelDefinition(text, label)) {
        // The label marks the current end of the code, in the current scope; a refused definition
        // fails with key 26.
        if (!defineLabel(label, scope_, static_cast<int32_t>(code_.size())))
            return fail(26, label);
        return true;
    }
    if (text.compare(0, 9, "function ") == 0)
        return compileFunctionHeader(text);

    arrayFlag_ = false;
    if (!matchStatement(words, match))
        return false;
    if (match.kind == Match::Remark)
        return true;
    // The command with code 401 starts skipping and emits nothing.
    if (match.kind == Match::Command && vocabulary_.commands()[match.entry].code == 401) {
        skipMode_ = true;
        return true;
    }
    // Temporaries are reset before each statement that compiles code.
    resetTemporaries();
    switch (match.kind) {
    case Match::NotCommand:
        return compileNotACommand(text);
    case Match::OneLineIf:
        // When a shape fails, it is reported under its own key: 30 for if, 31 for for and 32 for
        // dim. For dim, error_ is cleared first, so key 32 takes the place of the inner message.
        return compileOneLineIf(words) || fail(30);
    case Match::For:
        return compileFor(words) || fail(31);
    case Match::Dim:
        if (compileDim(text))
            return true;
        error_.clear();
        return fail(32);
    case Match::Select:
        return compileSelect(words);
    case Match::Command:
        if (!compileCommand(match.entry, match.parameters))
            return false;
        return compileRest(match.rest);
    case Match::Remark:
        break;
    }
    return true;
}

Compiler::StatementScratch &Compiler::scratch() {
    auto &levels = scratch_.levels;
    // Levels are created on first use. They are held through unique_ptr, so a reference handed out
    // earlier stays valid when the vector grows.
    while (static_cast<int>(levels.size()) <= depth_)
        levels.push_back(std::make_unique<StatementScratch>());
    return *levels[depth_];
}

bool Compiler::compileRest(std::string_view rest) {
    // A blank rest succeeds without compiling anything.
    return trimmedView(rest).empty() || compileStatement(rest);
}

bool Compiler::compileNotACommand(std::string_view text) {
    // The text is tried first as a call of a user function, then as an assignment; otherwise it is
    // reported as an unknown command.
    size_t colon = findOutside(text, ':', false);
    std::string_view statement = text.substr(0, colon);
    std::string_view rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    // The arguments run from the first '(' to the last ')', so "f(a,(b))" passes "a,(b)". Without
    // a ')', they run to the end of the statement.
    size_t open = statement.find('('), close = statement.rfind(')');
    std::string_view name = trimmedView(statement.substr(0, open));
    int function = findFunction(name);
    if (function >= 0) {
        std::string arguments;
        if (open != std::string::npos)
            arguments = statement.substr(open + 1, close != std::string::npos && close > open ? close - open - 1
                                                                                              : std::string::npos);
        // An operand of type 'x' marks a failed call.
        if (compileUserCall(function, arguments).type == 'x')
            return false;
        return compileRest(rest);
    }
    // The assignment command receives "target,value". For example, "x(2,3)=7" first becomes "x,2,3
    // " and then "x,2,3 ,7", and it is compiled with the element store entry.
    size_t equals = statement.find('=');
    if (equals != std::string::npos) {
        // The assignment's parameters "target,value" are written into this level's buffer.
        std::string &target = scratch().text;
        target.assign(statement.substr(0, equals));
        while (!target.empty() && static_cast<unsigned char>(target.back()) <= 32)
            target.pop_back();
        std::string_view value = statement.substr(equals + 1);
        // A blank outside parentheses in the target, as in "a b = 1", means this is not an
        // assignment, and the statement falls through to the error below.
        bool blank = findOutside(target, ' ', true) != std::string::npos;
        if (!blank && !trimmedView(value).empty()) {
            bool elementStore = false;
            size_t element = findElementParenthesis(target);
            if (element != std::string::npos) {
                const size_t end = matchingParenthesis(target, element);
                target[element] = ',';
                if (end != std::string::npos)
                    target[end] = ' ';
                arrayFlag_ = true;
                elementStore = true;
            }
            int entry = elementStore ? elementStoreEntry_ : assignmentEntry_;
            if (entry < 0)
                return fail(29);
            target += ',';
            target += value;
            if (!compileCommand(entry, target))
                return false;
            return compileRest(rest);
        }
    }
    // The first word is what a misspelt command looks like.
    size_t wordEnd = 0;
    while (wordEnd < statement.size() && isIdentifierChar(statement[wordEnd]))
        ++wordEnd;
    // Reports key 29 with the statement's leading identifier run.
    return fail(29, statement.substr(0, wordEnd), 'c');
}

// A value can be stored into a variable, or into an array element through the temporary that the
// element read just before filled. Anything else would overwrite a shared constant, or write through
// whatever element the temporary read last.
bool Compiler::isStorageTarget(const Operand &operand) const {
    // Operands indexed 13000 to 18999 are accepted outright, as the assignment check in
    // compileCommand also accepts them; so is any operand while typeOnly_ is set. An index from
    // 10000 to 12999 is accepted only when the last instruction is an element read with one to
    // five indices whose second code word is that index.
    if (typeOnly_ || (operand.index >= 13000 && operand.index < 19000))
        return true;
    if (operand.index < 10000 || operand.index >= 13000)
        return false;
    for (int32_t indices = 1; indices <= 5; ++indices) {
        size_t length = 3 + static_cast<size_t>(indices);
        if (code_.size() < length)
            break;
        // An element read with k indices takes 3 + k code words. Its opcode is 660 + k, 665 + k or
        // 670 + k; for two indices, that means 662, 667 or 672, five words from the end.
        size_t start = code_.size() - length;
        int32_t command = code_[start];
        bool elementRead = command == 660 + indices || command == 665 + indices || command == 670 + indices;
        if (elementRead && code_[start + 1] == operand.index)
            return true;
    }
    return false;
}

bool Compiler::compileCommand(int entry, std::string_view parameterText) {
    // Parameter text goes through splitParameters. Each parameter is compiled and its type letter
    // noted, and the letters then choose the overload among the entries that follow `entry`.
    while (!parameterText.empty() && static_cast<unsigned char>(parameterText.back()) <= 32)
        parameterText.remove_suffix(1);
    ParameterList parameters;
    if (!splitParameters(parameterText, parameters))
        return false;
    const auto &commands = vocabulary_.commands();
    const VocabularyEntry &matched = commands[entry];
    const bool exitFunction = matched.group == exitFunctionGroup_;
    const bool storesIntoParameters = matched.group == readGroup_ || matched.group == inputGroup_;
    const bool assignment = matched.group == assignmentGroup_;
    // A text function left early without a value returns the empty text, not whatever its result
    // temporary held before.
    if (exitFunction && parameters.count == 0 && scope_ > 0 && scope_ <= static_cast<int>(functions_.size()) &&
        functions_[scope_ - 1].result == 's')
        parameters.push("\"\"");
    // The code position before any code that the parameters emit, as applyStructureRules receives
    // it.
    int32_t loopStart = static_cast<int32_t>(code_.size());
    // An empty signature counts as '0'.
    char kind = matched.signature.empty() ? '0' : matched.signature[0];

    std::vector<Operand> &operands = scratch().operands;
    operands.clear();
    // The parameters' type letters so far; one more is written behind them while it is tried.
    char typeLetters[kMaxParameters + 1];
    size_t typeCount = 0;
    // Parameters are not compiled for 'e' entries, which keep them as text, nor for a '0' command
    // given no parameters.
    if (kind != 'e' && !(kind == '0' && parameters.count == 0)) {
        for (size_t k = 0; k < parameters.count; ++k) {
            std::string rewritten; // a condition with its word operators turned into signs
            std::string_view parameter = parameters[k];
            // A structure keyword's parameter is a condition, so its <>, and and or are turned
            // into signs first.
            if (matched.structureKeyword)
                parameter = rewritten = conditionWords(std::string(parameter));
            // A label parameter may hold only lower-case letters, digits and '_' (key 24) and must
            // resolve through labelReference (key 33).
            if (kind == 'a') {
                bool valid = !parameter.empty();
                for (char c : parameter)
                    valid = valid && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
                if (!valid)
                    return fail(24, parameter);
                Operand label = labelReference(parameter, scope_);
                if (label.type == 'x')
                    return fail(33);
                operands.push_back(label);
                typeLetters[typeCount++] = 'a';
                continue;
            }
            Operand argument = compileExpression(parameter);
            if (exitFunction && argument.type != 'x' && !typeOnly_ && scope_ > 0 &&
                scope_ <= static_cast<int>(functions_.size())) {
                // An early return hands back a value of the function's result type: a number of the
                // other kind is converted as in an assignment; text for a number (or the reverse) is refused.
                char result = functions_[scope_ - 1].result;
                if (argument.type != result && (argument.type == 's' || result == 's'))
                    return fail(59, parameter);
                if (argument.type != result)
                    argument = convert(argument, result);
            }
            // Read and input store into their parameters, so each one must pass isStorageTarget
            // (key 58).
            if (storesIntoParameters && argument.type != 'x' && !isStorageTarget(argument))
                return fail(58, parameter);
            // An assignment stores into a variable; `5=3` would change every later 5 of the program.
            if (k == 0 && assignment && argument.type != 'x' && !typeOnly_ &&
                (argument.index < 13000 || argument.index >= 19000))
                return fail(29);
            // A number keeps its kind only when some entry from `entry` to runEnd has a signature
            // beginning with the letters so far plus this one, or begins with '0' or 'e'. For
            // example, if the only signature is "ff", a first argument of type 'l' gives "l",
            // which fits nothing, so it is converted to 'f'.
            if (argument.type == 'l' || argument.type == 'f') {
                typeLetters[typeCount] = argument.type;
                std::string_view wanted(typeLetters, typeCount + 1);
                bool fits = false;
                for (int j = entry; !fits && j < matched.runEnd; ++j) {
                    std::string_view signature = commands[j].signature;
                    fits = (!signature.empty() && (signature[0] == '0' || signature[0] == 'e')) ||
                           signature.compare(0, wanted.size(), wanted) == 0;
                }
                if (!fits)
                    argument = convert(argument, argument.type == 'l' ? 'f' : 'l');
            }
            // A failed argument is still recorded as 'x'. Its letters then match no signature, and
            // the error already in error_ is returned below.
            typeLetters[typeCount++] = argument.type;
            operands.push_back(argument);
        }
    }
    const std::string_view types(typeLetters, typeCount);
    // A single failed parameter has already set its error.
    if (types == "x")
        return false;
    int chosen = -1;
    // The first candidate at or after `entry` wins when its signature equals the letters exactly,
    // begins with '0' while there are no parameters, or begins with 'e'.
    for (int j : vocabulary_.commandsLike(entry)) {
        if (j < entry)
            continue;
        std::string_view signature = commands[j].signature;
        if (signature == types || (types.empty() && !signature.empty() && signature[0] == '0') ||
            (!signature.empty() && signature[0] == 'e')) {
            chosen = j;
            break;
        }
    }
    // An error from a parameter's expression takes precedence. Otherwise key 37 is reported with a
    // detail: messages 14 and 15 for the two assignment forms, and for other commands the name,
    // message 12 and the expected types. The expected types are left blank for '0', 'e' and 'a'
    // signatures.
    if (chosen < 0) {
        if (!error_.empty())
            return false;
        std::string detail;
        if (matched.name == "=") {
            detail = message(14);
        } else if (matched.name == "@=") {
            detail = message(15);
        } else {
            std::string_view expected = matched.signature;
            if (!expected.empty() && (expected[0] == '0' || expected[0] == 'e' || expected[0] == 'a'))
                expected = "";
            detail = std::string(matched.name) + " " + message(12) + " " + typeList(expected);
        }
        return failText(message(37) + " " + detail, 37, matched.name == "@=" ? std::string_view() : matched.name);
    }
    const VocabularyEntry &command = commands[chosen];
    // An 'e' entry emits no instruction. Data adds each parameter as a data item, and the first
    // refused item stops it.
    if (!command.signature.empty() && command.signature[0] == 'e') {
        if (command.name == "data")
            for (size_t k = 0; k < parameters.count; ++k)
                if (!addDataItem(parameters[k]))
                    return false;
        return true;
    }
    // The first keyword with the command's code, as a look-up by code would find it.
    int keyword = -1;
    // Only the first 12 entries of keywordCodes_ are searched.
    if (command.structureKeyword)
        for (int k = 0; k < 12 && keyword < 0; ++k)
            if (keywordCodes_[k] == command.code)
                keyword = k;
    if (keyword >= 0) {
        if (!applyStructureRules(keyword, static_cast<int32_t>(code_.size()), 0, loopStart, operands))
            return false;
        if (keyword == 2 || keyword == 3 || keyword == 10)
            return true; // endif, do and repeat emit nothing
    }
    emitInstruction(command.code, operands);
    // After commands with codes 22 to 25, the scope returns to 0 and the temporaries are reset.
    if (command.code >= 22 && command.code <= 25) {
        scope_ = 0;
        resetTemporaries();
    }
    return true;
}

bool Compiler::compileOneLineIf(const Words &words) {
    size_t then = 1;
    // matchStatement only chose this shape when "then" follows, so the search ends before the end
    // of the list.
    while (words[then] != "then")
        ++then;
    size_t otherwise = then + 1;
    while (otherwise < words.size() && words[otherwise] != "else")
        ++otherwise;
    // An empty then-part is refused and reported with key 30.
    if (otherwise == then + 1)
        return false;
    // Each part is written into this level's buffer and compiled as a statement of the next level.
    std::string &part = scratch().text;
    part.assign("if ");
    appendWords(words, 1, then, part);
    if (!compileStatement(part))
        return false;
    part.clear();
    appendWords(words, then + 1, otherwise, part);
    if (!compileStatement(part))
        return false;
    if (otherwise + 1 < words.size()) {
        if (!compileStatement("else"))
            return false;
        part.clear();
        appendWords(words, otherwise + 1, words.size(), part);
        if (!compileStatement(part))
            return false;
    }
    return compileStatement("endif");
}

bool Compiler::compileFor(const Words &words) {
    // For example, "for i=1 to 10 step 2" gives the variable i, the start 1, the end 10 and the
    // step 2. " to " and " step" must stand as separate words; a missing step means 1.
    std::string text = joinWords(words, 1, words.size());
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    std::string variable = trimmed(text.substr(0, equals));
    // The loop instruction counts in the integer variable itself. A real variable or an array
    // element would be converted into a temporary first, so the loop would count the temporary
    // and never end: refuse them here instead.
    bool plainInteger = !variable.empty();
    for (char c : variable)
        plainInteger = plainInteger && isIdentifierChar(c) && c != '$' && c != '#';
    if (!plainInteger)
        return fail(57, variable);
    std::string after = text.substr(equals + 1);
    size_t to = after.find(" to ");
    if (to == std::string::npos)
        return false;
    std::string start = trimmed(after.substr(0, to));
    std::string limits = after.substr(to + 4), rest;
    size_t colon = findOutside(limits, ':', false);
    if (colon != std::string::npos) {
        rest = limits.substr(colon + 1);
        limits.resize(colon);
    }
    std::string end = limits, step = "1";
    size_t stepAt = limits.find(" step");
    if (stepAt != std::string::npos) {
        end = limits.substr(0, stepAt);
        step = trimmed(limits.substr(stepAt + 5));
    }
    end = trimmed(end);
    // The variable is first set to start minus step, here 1-2, and then the loop instruction gets
    // the variable, end and step.
    if (!compileStatement("= " + variable + "," + start + "-" + step))
        return false;
    if (!compileStatement("for " + variable + "," + end + "," + step))
        return false;
    return compileRest(rest);
}

bool Compiler::compileDim(std::string_view text) {
    size_t colon = findOutside(text, ':', false);
    std::string statement(text.substr(0, colon));
    std::string rest = colon == std::string_view::npos ? "" : std::string(text.substr(colon + 1));
    // The statement begins with the word "dim", since matchStatement chose this shape from the
    // first word and compileStatement dropped leading blanks.
    size_t afterWord = 3; // "dim"
    std::string body = statement.substr(afterWord);
    size_t open = body.find('('), close = body.rfind(')');
    if (open == std::string::npos)
        return false;
    std::string name = trimmed(body.substr(0, open));
    // For example, " a(10,20)" becomes " a,10,20 " for the dim command. The name is also recorded
    // in dims_ together with its scope.
    body[open] = ',';
    if (close != std::string::npos && close > open)
        body[close] = ' ';
    dims_.insert(SymbolKey(name, scope_).text());
    int entry = vocabulary_.firstCommand("dim");
    if (entry < 0)
        return false;
    arrayFlag_ = true;
    if (!compileCommand(entry, body))
        return false;
    return compileRest(rest);
}

bool Compiler::compileSelect(const Words &words) {
    size_t colon = 0;
    // The word ":" divides the statement; a colon written against another word is part of that
    // word and does not count.
    while (colon < words.size() && words[colon] != ":")
        ++colon;
    std::string rest = joinWords(words, colon + 1, words.size());
    const std::string_view first = words[0];
    std::string variable = kSelectVariable;
    if (first == "select") {
        // Select must not be nested and needs exactly one word before the colon, or no colon at
        // all, as in "select x". That word is kept as text and compared in every case.
        if (inSelect_ || colon != 2)
            return fail(51);
        inSelect_ = true;
        defaultSeen_ = false;
        selectExpression_ = words[1];
        if (!compileStatement(variable + "=0"))
            return false;
    } else if (first == "case") {
        if (!inSelect_)
            return fail(51);
        if (defaultSeen_)
            return fail(52);
        if (colon > 1 && words[1] == "default") {
            defaultSeen_ = true;
            // Any case after a default fails with key 52.
            if (!compileStatement("if " + variable + "=0"))
                return false;
        } else {
            // For example, "case 1,2" with "select x" becomes "if x=1 or x=2", which opens a block
            // if, followed by setting the hidden variable to 1. No more values are added once the
            // condition passes 240 characters.
            std::string condition = "if ";
            std::string values(colon > 1 ? words[1] : std::string_view());
            size_t start = 0;
            bool firstClause = true;
            while (start <= values.size() && condition.size() <= 240) {
                size_t comma = values.find(',', start);
                std::string value =
                    values.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!firstClause)
                    condition += " or ";
                condition += selectExpression_ + "=" + value;
                firstClause = false;
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            if (!compileStatement(condition))
                return false;
            if (!compileStatement(variable + "=1"))
                return false;
        }
    } else if (first == "endcase") {
        if (!inSelect_)
            return fail(51);
        // Each case's if is closed by endcase; endselect emits nothing and only ends the select.
        if (!compileStatement("endif"))
            return false;
    } else {
        if (!inSelect_)
            return fail(51);
        inSelect_ = false;
    }
    return compileRest(rest);
}

} // namespace compiler
