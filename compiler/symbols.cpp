// Operand indexes, the symbol and constant tables, labels, DATA items and the two output streams.
#include "compiler/compiler_core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace compiler {

std::string trimmed(std::string_view text) {
    return std::string(trimmedView(text));
}

// The key is the name, a zero byte, the scope's low and high bytes, and a '[' for arrays; only 16
// bits of scope are kept. For example, "ab" in scope 258 as an array gives a, b, 0, 2, 1, '['. It
// is stored inline when it fits short_, otherwise in long_.
SymbolKey::SymbolKey(std::string_view name, int scope, bool array) {
    const char tail[4] = {'\0', static_cast<char>(scope & 0xff), static_cast<char>((scope >> 8) & 0xff), '['};
    size_t tailSize = array ? 4 : 3;
    if (name.size() + tailSize <= sizeof short_) {
        std::memcpy(short_, name.data(), name.size());
        std::memcpy(short_ + name.size(), tail, tailSize);
        size_ = static_cast<uint32_t>(name.size() + tailSize);
    } else {
        long_.assign(name);
        long_.append(tail, tailSize);
    }
}

Compiler::Compiler(const Vocabulary &vocabulary, const LanguageFile &language)
    : vocabulary_(vocabulary), language_(language) {
    // A structure keyword that the vocabulary lacks gets the code -1.
    for (int k = 0; k < 12; ++k) {
        int entry = vocabulary_.firstCommand(kStructureKeywords[k]);
        keywordCodes_[k] = entry >= 0 ? vocabulary_.commands()[entry].code : -1;
    }
    assignmentEntry_ = vocabulary_.firstCommand("=");
    elementStoreEntry_ = vocabulary_.firstCommand("@=");
    // The group of a named command, or -1 when the vocabulary has no such command.
    auto groupOf = [&](std::string_view name) {
        int entry = vocabulary_.firstCommand(name);
        return entry < 0 ? -1 : vocabulary_.commands()[entry].group;
    };
    exitFunctionGroup_ = groupOf("exitfunction");
    assignmentGroup_ = groupOf("=");
    readGroup_ = groupOf("read");
    inputGroup_ = groupOf("input");
    // Every one of the 13 by 3 by 3 operator slots starts as not yet chosen.
    std::fill(&operatorEntries_[0][0][0], &operatorEntries_[0][0][0] + 13 * 3 * 3, kEntryNotChosen);
}

const std::string &compilerMessage(const LanguageFile &language, int key) {
    const std::string &own = language.text(LanguageFile::Compiler, key);
    // A language file without this key still gives a readable message.
    return own.empty() ? LanguageFile::builtIn().text(LanguageFile::Compiler, key) : own;
}

const std::string &Compiler::message(int key) const {
    return compilerMessage(language_, key);
}

// It always returns false, so callers can write return fail(key).
bool Compiler::fail(int key, std::string_view focus, char nameKind) {
    return failText(message(key), key, focus, nameKind);
}

bool Compiler::failText(const std::string &text, int key, std::string_view focus, char nameKind) {
    // Only the first failure is kept; later ones leave the message, line and detail untouched. An
    // empty text falls back to message 29.
    if (error_.empty()) {
        error_ = text.empty() ? message(29) : text;
        errorLine_ = line_;
        errorDetail_ = {key, std::string(focus), nameKind};
    }
    return false;
}

bool Compiler::failAtBlock(int key, const OpenStructure &block) {
    // first is read before fail, because fail fills error_; the block's line and keyword are
    // attached only when this failure is the one recorded.
    const bool first = error_.empty();
    fail(key);
    if (first) {
        errorDetail_.blockLine = block.line;
        errorDetail_.blockKeyword = block.keyword;
    }
    return false;
}

// Keys are SymbolKey texts, so cutting at the first zero byte drops the scope and array tail.
std::vector<std::string> Compiler::labelNames() const {
    std::vector<std::string> names;
    for (const auto &[key, definition] : labelDefinitions_)
        names.emplace_back(key.substr(0, key.find('\0')));
    return names;
}

void Compiler::reserveFor(size_t sourceBytes, size_t lineCount) {
    // About two and a half bytes of code per byte of source: room for four, so a program rarely
    // outgrows it. A small program's code grows by copying, which costs it less than the room.
    size_t words = std::min<size_t>(std::max<size_t>(8192, sourceBytes), size_t(1) << 24);
    code_.reserve(words);
    // A run of words per line at most: the line table is made once at its size, not grown by copying.
    lines_.reserve(std::min<size_t>(lineCount + 1, size_t(1) << 24));
}

void Compiler::emitInstruction(int32_t code, const Operand *operands, size_t count) {
    // In type-only mode expressions are checked for type and nothing is written.
    if (typeOnly_)
        return;
    emitWord(code);
    for (size_t k = 0; k < count; ++k) {
        const Operand &operand = operands[k];
        // An 'a' operand refers to a label. The fixup records code_.size(), the index the operand
        // word is written to next.
        if (operand.type == 'a') {
            // The label's fixup is the word it actually lands in, whatever was emitted before.
            LabelEntry &label = labels_[operand.index - kLabel];
            // Instruction code 31 marks the fixup as a DATA one, which finish patches with
            // kDataItem plus the label's data position instead of a code position.
            bool data = code == 31;
            label.fixups.push_back({code_.size(), data});
        }
        emitWord(operand.index);
    }
}

// The bands are half-open and follow each other. Any index outside them, such as a label, data
// item or code position, gives 'x'.
char Compiler::typeOfIndex(int32_t index) {
    static constexpr struct {
        int32_t from, to;
        char type;
    } kRanges[] = {{kIntTemp, kRealTemp, 'l'},   {kRealTemp, kStringTemp, 'f'},   {kStringTemp, kIntVar, 's'},
                   {kIntVar, kRealVar, 'l'},     {kRealVar, kStringVar, 'f'},     {kStringVar, kIntConst, 's'},
                   {kIntConst, kRealConst, 'l'}, {kRealConst, kStringConst, 'f'}, {kStringConst, kDataItem, 's'}};
    for (const auto &range : kRanges)
        if (index >= range.from && index < range.to)
            return range.type;
    return 'x';
}

// Any type other than 'l' or 'f' maps to the string slot 2.
static int typeSlot(char type) {
    return type == 'l' ? 0 : type == 'f' ? 1 : 2;
}

void Compiler::resetTemporaries() {
    // Each user function has its own block of temporaries; function numbers past 19 share the last.
    int function = scope_ > 19 ? 19 : scope_;
    const int32_t bases[3] = {kIntTemp, kRealTemp, kStringTemp};
    for (int t = 0; t < 3; ++t) {
        nextTemp_[t] = bases[t] + kTempsPerFunction * function;
        tempLimit_[t] = nextTemp_[t] + (scope_ == 0 ? kTempsPerMain : kTempsPerFunction);
    }
}

Operand Compiler::allocateTemporary(char type) {
    int t = typeSlot(type);
    // Type-only mode hands out the band's first index without advancing the counter.
    if (typeOnly_)
        return {type, (t == 0 ? kIntTemp : t == 1 ? kRealTemp : kStringTemp)};
    if (nextTemp_[t] >= tempLimit_[t]) {
        // Past its block a temporary would overwrite another function's values or other cells.
        fail(kMsgTooManyTemporaries);
        // The default Operand returned after the failure stands for no value.
        return {};
    }
    return {type, nextTemp_[t]++};
}

Operand Compiler::integerConstant(int32_t value) {
    if (typeOnly_)
        return {'l', kIntConst};
    // Integer constants are shared by value: a repeated value returns the index given on its first
    // use.
    auto found = intConstantIndex_.find(value);
    if (found != intConstantIndex_.end())
        return {'l', found->second};
    if (static_cast<int>(intConstants_.size()) >= kConstantsPerType) {
        fail(18);
        return {};
    }
    int32_t index = kIntConst + static_cast<int32_t>(intConstants_.size());
    intConstants_.push_back(value);
    intConstantIndex_.emplace(value, index);
    return {'l', index};
}

Operand Compiler::realConstant(float value) {
    if (typeOnly_)
        return {'f', kRealConst};
    // Reals are keyed by bit pattern, so 0.0 and -0.0 get separate entries.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    auto found = realConstantIndex_.find(bits);
    if (found != realConstantIndex_.end())
        return {'f', found->second};
    if (static_cast<int>(realConstants_.size()) >= kConstantsPerType) {
        fail(19);
        return {};
    }
    int32_t index = kRealConst + static_cast<int32_t>(realConstants_.size());
    realConstants_.push_back(bits);
    realConstantIndex_.emplace(bits, index);
    return {'f', index};
}

// Strings are not shared; each call adds a new entry, even for repeated text.
Operand Compiler::stringConstant(std::string text) {
    if (typeOnly_)
        return {'s', kStringConst};
    if (static_cast<int>(stringConstants_.size()) >= kConstantsPerType) {
        fail(21);
        return {};
    }
    stringConstants_.push_back(std::move(text));
    return {'s', kStringConst + static_cast<int32_t>(stringConstants_.size()) - 1};
}

Operand Compiler::resolveName(std::string_view name) {
    // The scan stops at the first #, so "a#$" and "a$#" are both real.
    char type = 'l'; // a # anywhere makes a real, else a $ a text
    for (char c : name) {
        if (c == '#') {
            type = 'f';
            break;
        }
        if (c == '$')
            type = 's';
    }
    int t = typeSlot(type);
    // The array flag is used up by this one lookup and cleared for the next name.
    bool array = arrayFlag_;
    arrayFlag_ = false;
    const int32_t base = t == 0 ? kIntVar : t == 1 ? kRealVar : kStringVar;
    if (typeOnly_)
        return {type, base};
    const VariableTable &index = variableIndex_[t];
    // A lookup matches name, scope and array-ness together, so a and a() are separate variables.
    int32_t found = index.find(name, scope_, array, variables_[t]);
    if (found >= 0)
        return {type, base + found};
    // Only arrays fall back to scope 0; a plain variable in a function is always its own.
    if (array && scope_ != 0) {
        // A function sees the main program's arrays it does not have itself.
        found = index.find(name, 0, true, variables_[t]);
        if (found >= 0)
            return {type, base + found};
    }
    if (static_cast<int>(variables_[t].size()) >= kVariablesPerType) {
        // Messages 1, 2 and 3 belong to the integer, real and string tables.
        fail(1 + t);
        return {};
    }
    // A new variable takes the next index after the existing ones, and addLast puts it in the
    // lookup index.
    int32_t operand = base + static_cast<int32_t>(variables_[t].size());
    variables_[t].push_back({std::string(name), scope_, array, line_});
    variableIndex_[t].addLast(variables_[t]);
    return {type, operand};
}

// A label is registered on its first reference, so it can be used before its definition. Past
// kMaxLabels it returns a default Operand and records nothing.
Operand Compiler::labelReference(std::string_view name, int scope) {
    if (typeOnly_)
        return {'a', kLabel};
    SymbolKey key(name, scope);
    auto found = labelIndex_.find(key.view());
    if (found != labelIndex_.end())
        return {'a', kLabel + found->second};
    if (static_cast<int>(labels_.size()) >= kMaxLabels)
        return {};
    // The reference's line is kept, so finish can report an undefined label where it was first
    // used.
    labels_.push_back({std::string(name), scope, line_, {}});
    labelIndex_.emplace(key.text(), static_cast<int>(labels_.size()) - 1);
    return {'a', kLabel + static_cast<int32_t>(labels_.size()) - 1};
}

// It returns false when the name is already defined in that scope. It stores the code position and
// the number of DATA items so far, which is the label's data position.
bool Compiler::defineLabel(std::string_view name, int scope, int32_t position) {
    auto inserted = labelDefinitions_.try_emplace(SymbolKey(name, scope).text(),
                                                  LabelDefinition{position, static_cast<int32_t>(data_.size())});
    return inserted.second;
}

// A sign, digits and at most one decimal point: DATA items are written values, never expressions.
static bool isNumberLiteral(std::string_view text) {
    // For example, "-3", "1.5" and ".5" pass, while "+" (no digit), "1.2.3" (two dots) and "1e5"
    // (a letter) fail.
    size_t p = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    bool digit = false;
    int dots = 0;
    for (; p < text.size(); ++p) {
        if (text[p] >= '0' && text[p] <= '9')
            digit = true;
        else if (text[p] == '.')
            ++dots;
        else
            return false;
    }
    return digit && dots <= 1;
}

bool Compiler::addDataItem(std::string_view literalView) {
    const std::string literal(literalView); // strtoll and strtod read up to a zero byte
    DataItem item{'x', 0, {}};
    // A single quote character alone is too short to count as a string. Quoted text is cut to 255
    // characters.
    if (literal.size() >= 2 && literal.front() == '"' && literal.back() == '"') {
        item = {'s', 0, literal.substr(1, literal.size() - 2)};
        if (item.text.size() > 255)
            item.text.resize(255);
    } else if (isNumberLiteral(literal)) {
        size_t dots = std::count(literal.begin(), literal.end(), '.');
        if (dots == 0) {
            item = {'l', static_cast<int32_t>(std::strtoll(literal.c_str(), nullptr, 10)), {}};
        } else if (dots == 1) {
            // A real is stored as its float's bit pattern in item.value.
            float value = static_cast<float>(std::strtod(literal.c_str(), nullptr));
            item.type = 'f';
            std::memcpy(&item.value, &value, 4);
        }
    }
    // Anything neither quoted nor numeric fails with message 36.
    if (item.type == 'x')
        return fail(36);
    if (static_cast<int>(data_.size()) >= kMaxDataItems)
        return fail(35);
    data_.push_back(std::move(item));
    return true;
}

// Label fixups are patched first, then arrays without a DIM are checked, then unclosed blocks.
// Only on success is the closing 0 word appended.
bool Compiler::finish(int lastLine, bool fileCompile) {
    // failAt drops any earlier error so this one is recorded. It moves line_ to the reported line,
    // and in file compiles adds message 47 and the line number to the text.
    auto failAt = [&](int key, int line, std::string_view focus = {}, char nameKind = 0) {
        std::string text = message(key);
        if (fileCompile)
            text += " " + message(47) + " " + std::to_string(line);
        clearError();
        line_ = line;
        return failText(text, key, focus, nameKind);
    };
    for (const LabelEntry &label : labels_) {
        auto definition = labelDefinitions_.find(SymbolKey(label.name, label.scope).view());
        if (definition == labelDefinitions_.end())
            return failAt(48, label.firstLine, label.name, 'l');
        for (const LabelFixup &fixup : label.fixups)
            code_[fixup.position] = fixup.data ? kDataItem + definition->second.dataPosition
                                               : kCodePosition + definition->second.codePosition;
    }
    // Every array variable needs a dims_ entry under the same name and scope, or the compile fails
    // with message 49 at its first line.
    for (int t = 0; t < 3; ++t)
        for (const VariableSymbol &symbol : variables_[t])
            if (symbol.array && !dims_.count(SymbolKey(symbol.name, symbol.scope).view()))
                return failAt(49, symbol.line, symbol.name, 'a');
    // The innermost open block is the one reported, with its opening line and keyword.
    if (!structures_.empty()) {
        failAt(50, lastLine);
        errorDetail_.blockLine = structures_.back().line;
        errorDetail_.blockKeyword = structures_.back().keyword;
        return false;
    }
    emitWord(0);
    return true;
}

CompiledProgram Compiler::program() const {
    CompiledProgram out;
    out.code = code_;
    out.lines = lines_;
    out.intConstants = intConstants_;
    out.realConstants = realConstants_;
    out.stringConstants = stringConstants_;
    out.data = data_;
    // owners[t] runs parallel to variables_[t] and holds each variable's scope narrowed to 16
    // bits.
    for (int t = 0; t < 3; ++t)
        for (const VariableSymbol &symbol : variables_[t])
            out.owners[t].push_back(static_cast<int16_t>(symbol.scope));
    return out;
}

// Unlike program, this moves the code, lines, constants and data out of the compiler. variables_
// is not moved, so owners is filled the same way.
CompiledProgram Compiler::takeProgram() {
    CompiledProgram out;
    out.code = std::move(code_);
    out.lines = std::move(lines_);
    out.intConstants = std::move(intConstants_);
    out.realConstants = std::move(realConstants_);
    out.stringConstants = std::move(stringConstants_);
    out.data = std::move(data_);
    for (int t = 0; t < 3; ++t)
        for (const VariableSymbol &symbol : variables_[t])
            out.owners[t].push_back(static_cast<int16_t>(symbol.scope));
    return out;
}

} // namespace compiler
