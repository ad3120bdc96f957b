/*
 * Collects instructions, operands, DATA items and variable owners through chained calls; build
 * then turns them into one little-endian word image. Operands stay symbolic until build: constants
 * are pooled in order of first use and labels resolve to code positions, so a label may be used
 * before it is defined. The image is a 1024-word header, then constants, DATA, owner tables, code
 * words and one source line per code word.
 */
#include "vm/assembler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "vm/machine.h"

namespace vm::assembly {

namespace {

Operand cellOperand(int cellNumber) {
    // Every cell operand is a plain word, kCellWordBase plus the cell number, so build treats it
    // like a raw word.
    return Operand(kCellWordBase + cellNumber);
}

void appendWord(std::vector<uint8_t> &out, int32_t value) {
    // Low byte first: 0x01020304 is appended as 04 03 02 01.
    uint32_t u = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<uint8_t>(u >> (8 * b)));
}

int32_t floatBits(float f) {
    int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Bytes appended zero-padded to whole words.
void appendPadded(std::vector<uint8_t> &out, const std::vector<uint8_t> &bytes, size_t words) {
    size_t start = out.size();
    out.insert(out.end(), bytes.begin(), bytes.end());
    // Resizing to the word count pads with zero bytes; each caller here picks a word count whose
    // bytes exceed its byte count.
    out.resize(start + words * 4, 0);
}

} // namespace

Operand intTemp(int k) {
    return cellOperand(kIntTempBase + k);
}
Operand realTemp(int k) {
    return cellOperand(kRealTempBase + k);
}
Operand strTemp(int k) {
    return cellOperand(kStringTempBase + k);
}
Operand intVar(int k) {
    return cellOperand(kIntVarBase + k);
}
Operand realVar(int k) {
    return cellOperand(kRealVarBase + k);
}
Operand strVar(int k) {
    return cellOperand(kStringVarBase + k);
}
Operand cell(int n) {
    return cellOperand(n);
}
Operand intConst(int32_t value) {
    Operand o(Operand::Kind::IntConst);
    o.intValue = value;
    return o;
}
Operand realConst(float value) {
    Operand o(Operand::Kind::RealConst);
    o.realValue = value;
    return o;
}
Operand strConst(const std::string &value) {
    Operand o(Operand::Kind::StringConst);
    o.text = value;
    return o;
}
Operand codePos(const std::string &label) {
    Operand o(Operand::Kind::Label);
    o.text = label;
    return o;
}
Operand codeAt(int index) {
    return Operand(kCodeWordBase + index);
}
Operand dataPos(int position) {
    return Operand(kDataWordBase + position);
}
Operand raw(int32_t word) {
    return Operand(word);
}

Assembler &Assembler::line(int sourceLine) {
    line_ = sourceLine;
    return *this;
}

Assembler &Assembler::label(const std::string &name) {
    // Records the current position; defining a name twice keeps the later position for every use.
    labels_[name] = position();
    return *this;
}

Assembler &Assembler::op(int32_t code, std::initializer_list<Operand> operands) {
    // The opcode takes the current source line like its operands; line() changes it only for words
    // pushed afterwards.
    code_.push_back({Operand(code), line_});
    return words(operands);
}

Assembler &Assembler::words(std::initializer_list<Operand> operands) {
    for (const Operand &o : operands)
        word(o);
    return *this;
}

Assembler &Assembler::word(const Operand &operand) {
    code_.push_back({operand, line_});
    return *this;
}

Assembler &Assembler::dataInt(int32_t value) {
    // Tagged 'l'; reals are tagged 'f' and stored as bit patterns, and strings are tagged 's' with
    // their text.
    data_.push_back({'l', value, {}});
    return *this;
}

Assembler &Assembler::dataReal(float value) {
    data_.push_back({'f', floatBits(value), {}});
    return *this;
}

Assembler &Assembler::dataString(const std::string &value) {
    data_.push_back({'s', 0, value});
    return *this;
}

Assembler &Assembler::variables(int ints, int reals, int strings) {
    declared_[0] = ints;
    declared_[1] = reals;
    declared_[2] = strings;
    return *this;
}

Assembler &Assembler::owner(VarKind kind, int variable, int16_t function) {
    owners_[static_cast<int>(kind)][variable] = function;
    return *this;
}

Assembler &Assembler::endWithZero(bool on) {
    endWithZero_ = on;
    return *this;
}

std::vector<uint8_t> Assembler::build() const {
    // Works on a copy so that build stays const and repeatable; the trailing zero never enters
    // code_ and takes the last word's line.
    std::vector<CodeWord> code = code_;
    if (endWithZero_)
        code.push_back({Operand(0), code_.empty() ? line_ : code_.back().line});

    // Constant pools in order of first use, and the variables referenced.
    std::vector<int32_t> ints;
    std::vector<int32_t> reals; // bit patterns
    std::vector<std::string> strings;
    // A linear search keeps first-use order and shares equal values, so two uses of 7 share slot
    // 0; reals compare by bit pattern, so 0.0 and -0.0 take separate slots.
    auto slotOf = [](auto &pool, const auto &value) {
        auto it = std::find(pool.begin(), pool.end(), value);
        if (it != pool.end())
            return static_cast<int>(it - pool.begin());
        pool.push_back(value);
        return static_cast<int>(pool.size() - 1);
    };
    int counts[3] = {declared_[0], declared_[1], declared_[2]};
    for (int k = 0; k < 3; ++k)
        if (!owners_[k].empty())
            counts[k] = std::max(counts[k], owners_[k].rbegin()->first + 1);

    std::vector<int32_t> words;
    for (const CodeWord &w : code) {
        const Operand &o = w.operand;
        int32_t value = 0;
        switch (o.kind) {
        case Operand::Kind::Word:
            value = o.word;
            for (int k = 0; k < 3; ++k) {
                // Each variable kind is taken as a 2000-cell range after kIntVarBase; a raw word
                // naming intVar(5) raises the integer count to at least 6.
                int base = kCellWordBase + kIntVarBase + 2000 * k;
                if (value >= base && value < base + 2000)
                    counts[k] = std::max(counts[k], value - base + 1);
            }
            break;
        case Operand::Kind::IntConst:
            value = kCellWordBase + kIntConstBase + slotOf(ints, o.intValue);
            break;
        case Operand::Kind::RealConst:
            value = kCellWordBase + kRealConstBase + slotOf(reals, floatBits(o.realValue));
            break;
        case Operand::Kind::StringConst:
            value = kCellWordBase + kStringConstBase + slotOf(strings, o.text);
            break;
        case Operand::Kind::Label: {
            auto it = labels_.find(o.text);
            if (it == labels_.end())
                throw std::invalid_argument("unknown label: " + o.text);
            value = kCodeWordBase + it->second;
            break;
        }
        }
        words.push_back(value);
    }
    // Limits are checked after every code word is resolved, since the pools only fill during
    // resolution.
    if (ints.size() > 2000 || reals.size() > 2000 || strings.size() > 2000)
        throw std::length_error("more than 2000 constants of one kind");
    if (data_.size() > 10000)
        throw std::length_error("more than 10000 DATA items");

    // The zeroed 1024-word header is filled in by index as each start becomes known: 1024 for
    // integer constants, then reals, strings, DATA and code, with counts in words 4, 6 and 8 to
    // 11.
    std::vector<uint8_t> out(1024 * 4, 0);
    auto header = [&out](int index, int32_t value) {
        uint32_t u = static_cast<uint32_t>(value);
        for (int b = 0; b < 4; ++b)
            out[index * 4 + b] = static_cast<uint8_t>(u >> (8 * b));
    };
    auto wordCount = [&out] { return static_cast<int32_t>(out.size() / 4); };

    header(0, 1);
    header(1, 1024);
    for (int32_t v : ints)
        appendWord(out, v);
    // wordCount is the next word index, so with 3 integer constants the reals start at word 1027.
    header(2, wordCount());
    for (int32_t v : reals)
        appendWord(out, v);
    header(3, wordCount());
    header(4, static_cast<int32_t>(strings.size()));

    // The string area's length counts an empty string as 2 bytes although it is stored as one.
    std::vector<uint8_t> stringBytes;
    size_t counted = 0;
    for (const std::string &s : strings) {
        stringBytes.insert(stringBytes.end(), s.begin(), s.end());
        stringBytes.push_back(0);
        counted += s.empty() ? 2 : s.size() + 1;
    }
    // For the strings 'ab' and '', the bytes are 4 but counted is 5, giving 5 / 4 + 1 = 2 words of
    // 8 bytes.
    appendPadded(out, stringBytes, counted / 4 + 1);
    header(5, wordCount());
    header(6, static_cast<int32_t>(data_.size()));

    std::vector<uint8_t> typeMap;
    for (const DataItem &d : data_)
        typeMap.push_back(static_cast<uint8_t>(d.type));
    // One type byte per DATA item, padded to whole words; the items follow in order.
    appendPadded(out, typeMap, data_.size() / 4 + 1);
    for (const DataItem &d : data_) {
        if (d.type != 's') {
            appendWord(out, d.word);
            continue;
        }
        std::vector<uint8_t> bytes(d.text.begin(), d.text.end());
        // A DATA string is stored without its terminator and the zero padding supplies it: 'abc'
        // takes (3 + 1) / 4 + 1 = 2 words.
        appendPadded(out, bytes, (d.text.size() + 1) / 4 + 1);
    }

    // Each kind's owner table is its variable count followed by one owner word per variable, 0
    // when none was set.
    int32_t ownerStart = wordCount();
    for (int k = 0; k < 3; ++k) {
        if (counts[k] > 2000)
            throw std::length_error("more than 2000 variables of one kind");
        appendWord(out, counts[k]);
        for (int v = 0; v < counts[k]; ++v) {
            auto it = owners_[k].find(v);
            appendWord(out, it == owners_[k].end() ? 0 : it->second);
        }
    }
    header(8, counts[0]);
    header(9, counts[1]);
    header(10, counts[2]);
    // Word 11 holds the length of all three owner tables together, including their count words.
    header(11, wordCount() - ownerStart);
    header(7, wordCount());

    for (int32_t w : words)
        appendWord(out, w);
    for (const CodeWord &w : code)
        appendWord(out, w.line);
    return out;
}

int32_t readWord(const std::vector<uint8_t> &bytes, size_t wordIndex) {
    // Reassembles a little-endian word; at() throws std::out_of_range past the image end, as it
    // does in writeWord.
    uint32_t u = 0;
    for (int b = 0; b < 4; ++b)
        u |= static_cast<uint32_t>(bytes.at(wordIndex * 4 + b)) << (8 * b);
    return static_cast<int32_t>(u);
}

void writeWord(std::vector<uint8_t> &bytes, size_t wordIndex, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b)
        bytes.at(wordIndex * 4 + b) = static_cast<uint8_t>(u >> (8 * b));
}

} // namespace vm::assembly
