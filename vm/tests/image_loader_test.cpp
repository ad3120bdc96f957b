/*
 * Checks the program image loader against the layout it reads: a 1024-word header of offsets and
 * counts, then the constant, string, type-map, DATA and owner areas, then the code words followed
 * by one line number per code word. A hand-written image pins the assembler's output word for word
 * and shows which cells each area fills. Richer assembled images check how code words are
 * relocated into cell pointers, DATA indexes and code targets, and they also serve as the base for
 * the rejection cases. Each test creates its own machine, and loadImage either fills that
 * machine's cells and program or refuses and leaves nothing loaded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "vm/assembler.h"
#include "vm/machine.h"

using namespace vm;
using namespace vm::assembly;

namespace {

// Reinterprets a float's bits as the word stored for a real constant.
int32_t bitsOf(float f) {
    int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Lays the words out with writeWord, the same helper the tests use to read header words back.
std::vector<uint8_t> fromWords(const std::vector<int32_t> &words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t k = 0; k < words.size(); ++k)
        writeWord(bytes, k, words[k]);
    return bytes;
}

// An image written word by word from the format description, independent of the assembler:
// one integer and one real constant, the strings "ab" and "" (the empty one counted as 2 bytes),
// DATA items 42 and "xyz", one integer variable and one string variable owned by function 2.
std::vector<uint8_t> handWrittenImage() {
    // The header words by position: 0 is the format, 1 to 3 are the offsets of the integer, real
    // and string constants, 4 is the string count, 5 is the type-map offset, 6 is the DATA count,
    // 7 is the code offset, 8 to 10 are the integer, real and string variable counts, and 11 is
    // the owner word count. Offsets count words from the start of the file.
    std::vector<int32_t> w(1024, 0);
    w[0] = 1;
    w[1] = 1024;
    w[2] = 1025;
    w[3] = 1026;
    w[4] = 2;
    w[5] = 1028; // string area: (3 + 2) / 4 + 1 = 2 words
    w[6] = 2;
    // 1037 is 1024 header words, plus 1 integer, 1 real, 2 string words, 1 type-map word, 3 DATA
    // words and 5 owner words.
    w[7] = 1037;
    w[8] = 1;
    w[9] = 0;
    w[10] = 1;
    w[11] = 5;
    w.push_back(7);              // integer constant
    w.push_back(bitsOf(1.5f));   // real constant
    w.push_back('a' | 'b' << 8); // "ab\0" then "\0"
    w.push_back(0);
    w.push_back('l' | 's' << 8);             // type map
    w.push_back(42);                         // DATA 0
    w.push_back('x' | 'y' << 8 | 'z' << 16); // DATA 1: "xyz\0" + (3 + 1) / 4 + 1 = 2 words
    w.push_back(0);
    // The owner words hold, for each variable kind in turn, a count and then that many owner
    // numbers: 1 then {0} for integers, 0 for reals, 1 then {2} for strings. This is what the load
    // test reads back into owners.
    for (int32_t owner : {1, 0, 0, 1, 2})
        w.push_back(owner); // owner tables at 1037 - 5
    // Operand words carry a base plus an index: integer variable 0 is 13000, integer constant 0 is
    // 19000, the real constant is 21000, and the two string constants are 23000 and 23001. The
    // final 0 ends the code.
    std::vector<int32_t> code = {151, 13000, 19000, 21000, 23000, 23001, 0};
    // There is one line number per code word, which is why the code area always splits into two
    // equal halves.
    std::vector<int32_t> lines = {1, 1, 1, 2, 2, 2, 2};
    w.insert(w.end(), code.begin(), code.end());
    w.insert(w.end(), lines.begin(), lines.end());
    return fromWords(w);
}

// The assembler counterpart of handWrittenImage. words() emits operand words without a command, so
// the real and string constants land in the code in that order.
Assembler sameProgramAssembled() {
    Assembler a;
    a.dataInt(42).dataString("xyz").owner(VarKind::String, 0, 2).variables(1, 0, 1);
    a.line(1).op(151, {intVar(0), intConst(7)});
    a.line(2).words({realConst(1.5f), strConst("ab"), strConst("")});
    return a;
}

// A program touching every area, used as the base of the rejection cases.
std::vector<uint8_t> richImage() {
    Assembler a;
    a.dataInt(-5).dataReal(2.5f).dataString("").dataString("abc").dataString("hello world");
    a.owner(VarKind::Int, 2, 1).owner(VarKind::Real, 0, 3).variables(3, 1, 2);
    a.line(10).label("top").op(151, {intVar(0), intConst(123456)});
    a.line(11).op(152, {realVar(0), realConst(-0.25f)});
    a.line(12).op(153, {strVar(1), strConst("text")}).op(153, {strVar(0), strConst("")});
    // The raw words check that values outside the relocated ranges, including a negative one, come
    // through as plain numbers.
    a.line(13).op(32, {dataPos(3)}).op(42, {codePos("top")}).words({raw(35004), raw(-7), raw(9999)});
    return a.build();
}

} // namespace

TEST(ImageLoader, AssemblerWritesTheFormatWordForWord) {
    // Comparing the bytes ties the assembler to the hand-written layout, so the other tests that
    // build images with the assembler rest on the same format.
    EXPECT_EQ(sameProgramAssembled().build(), handWrittenImage());
}

TEST(ImageLoader, LoadsEveryAreaIntoItsCells) {
    auto m = createMachine();
    std::vector<uint8_t> image = handWrittenImage();
    std::string why;
    ASSERT_TRUE(loadImage(*m, image.data(), image.size(), &why)) << why;

    // Each kind of constant lands at a fixed cell base: integer constants from 9000, reals from
    // 11000, string constants from 13000 and DATA from 15000.
    EXPECT_EQ(m->cells[9000].i, 7);
    EXPECT_EQ(m->cells[11000].f, 1.5f);
    ASSERT_NE(m->cells[13000].s, nullptr);
    EXPECT_STREQ(m->cells[13000].s, "ab");
    ASSERT_NE(m->cells[13001].s, nullptr) << "an empty string constant is an allocated empty string";
    EXPECT_STREQ(m->cells[13001].s, "");
    // Only two string constants exist, so the third cell stays empty.
    EXPECT_EQ(m->cells[13002].s, nullptr);

    EXPECT_EQ(m->program.dataCount, 2);
    EXPECT_EQ(std::string(m->program.dataTypes.begin(), m->program.dataTypes.end()), "ls");
    EXPECT_EQ(m->cells[15000].i, 42);
    EXPECT_STREQ(m->cells[15001].s, "xyz");

    // owners[k] lists the owner numbers of the variables of kind k, in the order integer, real,
    // string.
    EXPECT_EQ(m->program.owners[0], std::vector<int16_t>{0});
    EXPECT_TRUE(m->program.owners[1].empty());
    EXPECT_EQ(m->program.owners[2], std::vector<int16_t>{2});
    ASSERT_NE(m->cells[7000].s, nullptr) << "string variables start as empty heap strings";
    // Only one string variable was declared, so the second one's cell is untouched.
    EXPECT_EQ(m->cells[7001].s, nullptr);
    EXPECT_EQ(m->cells[2000].s, nullptr) << "string temporaries start without a string";

    EXPECT_EQ(m->program.codeSize, 7);
    const std::vector<int32_t> lines(m->program.lines.begin(), m->program.lines.end());
    EXPECT_EQ(lines, (std::vector<int32_t>{1, 1, 1, 2, 2, 2, 2}));
    // A successful load leaves the program counter on the first code word.
    EXPECT_EQ(m->pc, m->program.code.data());
    EXPECT_EQ(sourceLine(*m, &m->program.code[3]), 2);
    // Index 7 is the first guard word after the seven code words.
    EXPECT_EQ(sourceLine(*m, m->program.code.data() + 7), 0) << "guard words have no line";
}

TEST(ImageLoader, RelocatesEveryKindOfWord) {
    auto m = createMachine();
    std::vector<uint8_t> image = richImage();
    std::string why;
    ASSERT_TRUE(loadImage(*m, image.data(), image.size(), &why)) << why;
    const Program &p = m->program;
    // Every word that is not a code position gets the final word's index as its target, so every
    // target is a valid index.
    const int last = p.codeSize - 1;

    struct Case {
        int index;
        Cell *cell;
        int32_t n;
        int32_t target;
    };
    // The relocation rules, traced: a variable or constant word keeps its number in n and points
    // cell at that number minus 10000 (13000 becomes cells[3000], 17001 becomes cells[7001]). A
    // DATA position 25000 + k becomes n = k, a code position 37000 + k becomes target k, and every
    // other word points at the scratch cell.
    const Case cases[] = {
        {0, &m->scratch, 151, last},       // command code: plain
        {1, &m->cells[3000], 13000, last}, // integer variable
        {2, &m->cells[9000], 19000, last}, // integer constant
        {4, &m->cells[5000], 15000, last}, // real variable
        {7, &m->cells[7001], 17001, last}, // string variable
        {13, &m->scratch, 3, last},        // DATA position 3
        {15, &m->scratch, 37000, 0},       // code position 0 (37000 is the first word)
        {16, &m->scratch, 35004, last},    // an unresolved label stays a plain number
        {17, &m->scratch, -7, last},       // negative word
        {18, &m->scratch, 9999, last},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(p.code[c.index].cell, c.cell);
        EXPECT_EQ(p.code[c.index].n, c.n);
        EXPECT_EQ(p.code[c.index].target, c.target);
    }
    // rawCode keeps each word as stored, before the DATA position was reduced to its index.
    EXPECT_EQ(p.rawCode[13], 25003);
    EXPECT_EQ(m->cells[9000].i, 123456);
    EXPECT_EQ(m->cells[11000].f, -0.25f);
    EXPECT_STREQ(m->cells[13000].s, "text");
    EXPECT_STREQ(m->cells[13001].s, "");
    EXPECT_EQ(m->cells[15000].i, -5);
    EXPECT_EQ(m->cells[15001].f, 2.5f);
    EXPECT_STREQ(m->cells[15002].s, "");
    EXPECT_STREQ(m->cells[15003].s, "abc");
    EXPECT_STREQ(m->cells[15004].s, "hello world");
    // Variables given no owner get owner 0; owner(Int, 2, 1) gave the third integer variable owner
    // 1.
    EXPECT_EQ(p.owners[0], (std::vector<int16_t>{0, 0, 1}));
    EXPECT_EQ(p.owners[1], (std::vector<int16_t>{3}));
    // Guard words past the code read as the final 0 so that operand reads at the end stay inside.
    ASSERT_EQ(p.code.size(), size_t(p.codeSize + kCodeGuardWords));
    EXPECT_EQ(p.code.back().n, 0);
    EXPECT_EQ(p.code.back().cell, &m->scratch);
    EXPECT_EQ(p.code.back().target, last);
}

TEST(ImageLoader, NoDataStillHasOneTypeMapWordBeforeTheOwnerTables) {
    Assembler a;
    std::vector<uint8_t> image = a.build(); // only the final 0 word
    // The type-map offset plus one equals the start of the owner tables, so the type map takes one
    // word even when there is no DATA.
    EXPECT_EQ(readWord(image, 5) + 1, readWord(image, 7) - readWord(image, 11));
    auto m = createMachine();
    ASSERT_TRUE(loadImage(*m, image.data(), image.size()));
    // The empty program's only code word is the final 0.
    EXPECT_EQ(m->program.codeSize, 1);
    EXPECT_EQ(m->program.dataCount, 0);
}

TEST(ImageLoader, CutsOverlongStoredStringsTo255Characters) {
    Assembler a;
    a.dataString(std::string(300, 'd'));
    a.op(1, {strConst(std::string(400, 'c'))});
    std::vector<uint8_t> image = a.build();
    auto m = createMachine();
    ASSERT_TRUE(loadImage(*m, image.data(), image.size()));
    // Cell 13000 holds the first string constant and cell 15000 the first DATA item.
    EXPECT_EQ(std::strlen(m->cells[13000].s), 255u);
    EXPECT_EQ(std::strlen(m->cells[15000].s), 255u);
}

TEST(ImageLoader, RefusesMalformedImages) {
    const std::vector<uint8_t> good = richImage();
    // The words after the code offset split evenly into code and line numbers, so half of them is
    // the code size. For the hand-written image that is (1051 - 1037) / 2 = 7.
    const int32_t codeWords = (static_cast<int32_t>(good.size() / 4) - readWord(good, 7)) / 2;
    using Mutation = std::function<void(std::vector<uint8_t> &)>;
    auto setWord = [](size_t index, int32_t value) -> Mutation {
        return [=](std::vector<uint8_t> &b) { writeWord(b, index, value); };
    };
    // Overwrites the bytes in [from, to) with 'x', removing the zero terminators the string areas
    // end with.
    auto fillBytes = [](std::function<size_t(const std::vector<uint8_t> &)> from,
                        std::function<size_t(const std::vector<uint8_t> &)> to) -> Mutation {
        return [=](std::vector<uint8_t> &b) {
            for (size_t k = from(b); k < to(b); ++k)
                b[k] = 'x';
        };
    };
    // Gives the byte offset of the area whose word offset is stored in header word headerWord,
    // moved on by extra words.
    auto wordByte = [](size_t headerWord, int extra = 0) {
        return [=](const std::vector<uint8_t> &b) { return size_t(readWord(b, headerWord) + extra) * 4; };
    };
    // The owner tables start at the code offset minus the owner word count.
    auto ownerStart = [](const std::vector<uint8_t> &b) { return size_t(readWord(b, 7) - readWord(b, 11)); };
    struct Case {
        const char *name;
        Mutation mutate;
    };
    // Each case damages one thing. "header only" keeps exactly the 4096-byte header, and "odd code
    // area" drops one word so code and line words no longer pair up. "code position past the code"
    // stores 37000 + codeWords, one past the last valid position, into code word 16.
    const Case cases[] = {
        {"empty file", [](auto &b) { b.clear(); }},
        {"three bytes", [](auto &b) { b.resize(3); }},
        {"format 2", setWord(0, 2)},
        {"format 0", setWord(0, 0)},
        {"header only", [](auto &b) { b.resize(4096); }},
        {"truncated in the middle", [](auto &b) { b.resize(b.size() / 2 / 4 * 4); }},
        {"not whole words", [](auto &b) { b.push_back(0); }},
        {"odd code area", [](auto &b) { b.resize(b.size() - 4); }},
        {"integer constants not after the header", setWord(1, 1000)},
        {"real constants offset backwards", setWord(2, 1000)},
        {"too many integer constants", setWord(2, 1024 + 2001)},
        {"string constant offset backwards", [](auto &b) { writeWord(b, 3, readWord(b, 2) - 1); }},
        {"negative string count", setWord(4, -1)},
        {"too many string constants", setWord(4, 2001)},
        {"more strings than the area holds", setWord(4, 40)},
        {"unterminated string constant", fillBytes(wordByte(3), wordByte(5))},
        {"string area runs backwards", [](auto &b) { writeWord(b, 5, readWord(b, 3)); }},
        {"negative DATA count", setWord(6, -1)},
        {"too many DATA items", setWord(6, 10001)},
        {"DATA count past the owner tables", setWord(6, 9000)},
        {"unknown DATA type", [](auto &b) { b[size_t(readWord(b, 5)) * 4 + 1] = 'q'; }},
        {"unterminated DATA string", fillBytes(wordByte(5, 2), [&](auto &b) { return ownerStart(b) * 4; })},
        {"negative string variable count", setWord(10, -1)},
        {"too many string variables", setWord(10, 2001)},
        {"owner words too few", setWord(11, 2)},
        {"owner words negative", setWord(11, -5)},
        {"owner words past the file start", setWord(11, 0x7fffffff)},
        {"owner count larger than its table", [&](auto &b) { writeWord(b, ownerStart(b), 500); }},
        {"owner count beyond the cells", [&](auto &b) { writeWord(b, ownerStart(b), 2001); }},
        {"code offset past the end", [](auto &b) { writeWord(b, 7, static_cast<int32_t>(b.size() / 4)); }},
        {"code offset negative", setWord(7, -1)},
        {"code position past the code", [&](auto &b) { writeWord(b, size_t(readWord(b, 7)) + 16, 37000 + codeWords); }},
        {"code position far past the code", [&](auto &b) { writeWord(b, size_t(readWord(b, 7)) + 16, 0x7fffffff); }},
    };
    // One machine is reused for all cases, so state left behind by one case would show up in the
    // next.
    auto m = createMachine();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A good program loaded first must not survive a refused load.
        ASSERT_TRUE(loadImage(*m, good.data(), good.size()));
        std::vector<uint8_t> bad = good;
        c.mutate(bad);
        std::string why;
        EXPECT_FALSE(loadImage(*m, bad.data(), bad.size(), &why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(m->program.loaded);
        // The program counter, the string constant cell and the integer constant cell are back to
        // empty, not left over from the good image.
        EXPECT_EQ(m->pc, nullptr);
        EXPECT_EQ(m->cells[13000].s, nullptr);
        EXPECT_EQ(m->cells[9000].i, 0);
    }
}

TEST(ImageLoader, LoadsFromFileAndReportsMissingFiles) {
    // The random suffix keeps concurrent runs from sharing one file.
    auto path =
        std::filesystem::temp_directory_path() / ("zv_image_" + std::to_string(std::random_device{}()) + ".img");
    std::vector<uint8_t> image = richImage();
    // The temporary stream is flushed and closed at the end of this statement, before the load
    // reads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), image.size());
    auto m = createMachine();
    std::string why;
    EXPECT_TRUE(loadImageFile(*m, path.string(), &why)) << why;
    EXPECT_STREQ(m->cells[15004].s, "hello world");
    std::filesystem::remove(path);
    EXPECT_FALSE(loadImageFile(*m, path.string(), &why));
    // The failure message must name the path that could not be read.
    EXPECT_NE(why.find(path.string()), std::string::npos);
    EXPECT_FALSE(m->program.loaded);
    // The temporary directory path exists but is not a file, so the load must fail.
    EXPECT_FALSE(loadImageFile(*m, std::filesystem::temp_directory_path().string(), &why)) << "a folder";
    EXPECT_FALSE(m->program.loaded);
}

TEST(ImageLoader, UnloadFreesStringsAndArrays) {
    auto m = createMachine();
    std::vector<uint8_t> image = richImage();
    ASSERT_TRUE(loadImage(*m, image.data(), image.size()));
    // What the program could not have written itself is noted, as every writer outside it must.
    noteCellsUsed(*m, 2005, 1);
    noteCellsUsed(*m, kIntVarBase, 1);
    noteCellsUsed(*m, kStringVarBase, 1);
    // Gives the noted cell a heap string that unload has to free.
    setString(m->cells[2005], "temporary");
    // Array entries are indexed from kIntVarBase, so this is the entry for the first string
    // variable's cell, and arrays[0] is the entry for the first integer variable.
    ArrayEntry &names = m->arrays[kStringVarBase - kIntVarBase];
    names.kind = ArrayKind::String;
    names.total = 3;
    names.storage = std::calloc(3, sizeof(char *));
    // Slots 0 and 2 stay null from calloc; only slot 1 holds a string.
    static_cast<char **>(names.storage)[1] = newString("x", 1);
    ArrayEntry &numbers = m->arrays[0];
    numbers.kind = ArrayKind::Int;
    numbers.total = 4;
    numbers.storage = std::calloc(4, sizeof(int32_t));
    unloadProgram(*m); // the sanitizer build reports anything left behind
    EXPECT_EQ(m->cells[2005].s, nullptr);
    EXPECT_EQ(names.storage, nullptr);
    EXPECT_EQ(numbers.kind, ArrayKind::None);
    EXPECT_FALSE(m->program.loaded);
    EXPECT_EQ(sourceLine(*m, nullptr), 0);
}
