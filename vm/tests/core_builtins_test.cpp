/*
 * Checks built-in function instructions one at a time through runFunction, which presets the
 * destinations, runs one function code on constant operands and returns the finished machine. The
 * tables cover string joins and their 255-character limit, text and number conversions, %g
 * formatting of reals, trigonometric and hyperbolic functions with their fixed degree factors, the
 * seeded random generator with its range checks, and packing and unpacking colours. A refusal
 * shows up as an error code together with a destination still at its preset value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vm/tests/core_test_support.h"

using namespace vm;
using namespace vm::assembly;
using namespace vm::testing;

namespace {

// One function instruction "code d, operands..." with d given, then end.
std::unique_ptr<Machine> runFunction(int code, Operand d, std::vector<Operand> operands) {
    Assembler p;
    // strVar(0) is preset to "unchanged" and intVar(0) to -99, so a refused call can be seen as an
    // untouched destination.
    p.op(153, {strVar(0), strConst("unchanged")}).op(151, {intVar(0), intConst(-99)});
    // The code word and the destination are written raw, so any number of operands can follow
    // them.
    p.words({raw(code), d});
    for (const Operand &o : operands)
        p.word(o);
    p.op(213);
    return run(p);
}

} // namespace

TEST(CoreStrings, JoinIsCappedAt255Characters) {
    const std::string a200(200, 'a');
    struct Case {
        std::string a, b;
        bool fits;
    };
    // Join, code 87, accepts a result of exactly 255 characters (200 + 55). It refuses 256
    // characters, whichever side is longer, with error 107 and leaves the destination as it was.
    const Case cases[] = {{a200, std::string(55, 'b'), true},
                          {a200, std::string(56, 'b'), false},
                          {"", "", true},
                          {std::string(255, 'x'), "", true},
                          {"z", std::string(255, 'y'), false}};
    for (const Case &c : cases) {
        // Each case is labelled by the combined length, so a failure shows which total was tested.
        SCOPED_TRACE(c.a.size() + c.b.size());
        auto m = runFunction(87, strVar(0), {strConst(c.a), strConst(c.b)});
        EXPECT_EQ(m->errorCode, c.fits ? 0 : 107);
        EXPECT_EQ(strVarValue(*m, 0), c.fits ? c.a + c.b : "unchanged");
    }
}

TEST(CoreStrings, TextResults) {
    struct Case {
        const char *name;
        int code;
        std::vector<Operand> operands;
        std::string expected;
    };
    // Remove (97) drops only the first occurrence, and leaves the text alone when the pattern is
    // empty, absent or longer. Chr (209) keeps the low byte, so 256 + 66 gives "B". Binary (206)
    // is '%' followed by 32 digits. Hex (223) shows a negative as its 32-bit two's complement.
    // Lower and upper pass the bytes 0xC9 and 0xE9 through unchanged.
    const Case cases[] = {
        {"remove the first occurrence", 97, {strConst("abcabc"), strConst("bc")}, "aabc"},
        {"remove the empty string", 97, {strConst("abc"), strConst("")}, "abc"},
        {"remove something longer", 97, {strConst("ab"), strConst("abc")}, "ab"},
        {"remove everything", 97, {strConst("abc"), strConst("abc")}, ""},
        {"remove what is not there", 97, {strConst("abc"), strConst("x")}, "abc"},
        {"chr", 209, {intConst(65)}, "A"},
        {"chr takes the low byte", 209, {intConst(256 + 66)}, "B"},
        {"chr 0 is empty", 209, {intConst(0)}, ""},
        {"binary", 206, {intConst(5)}, '%' + std::string(29, '0') + "101"},
        {"binary of -1", 206, {intConst(-1)}, '%' + std::string(32, '1')},
        {"hex", 223, {intConst(255)}, "FF"},
        {"hex of a negative", 223, {intConst(-2)}, "FFFFFFFE"},
        {"str$ of an integer", 312, {intConst(INT_MIN)}, "-2147483648"},
        {"left$", 233, {strConst("hello"), intConst(2)}, "he"},
        {"left$ 0", 233, {strConst("hello"), intConst(0)}, ""},
        {"left$ negative", 233, {strConst("hello"), intConst(-3)}, ""},
        {"left$ beyond the end", 233, {strConst("hello"), intConst(99)}, "hello"},
        {"right$", 248, {strConst("hello"), intConst(3)}, "llo"},
        {"right$ beyond the end", 248, {strConst("hello"), intConst(6)}, "hello"},
        {"right$ 0", 248, {strConst("hello"), intConst(0)}, ""},
        {"mid$ first", 237, {strConst("hello"), intConst(1)}, "h"},
        {"mid$ last", 237, {strConst("hello"), intConst(5)}, "o"},
        {"mid$ 0", 237, {strConst("hello"), intConst(0)}, ""},
        {"mid$ past the end", 237, {strConst("hello"), intConst(6)}, ""},
        {"mid$ of the empty string", 237, {strConst(""), intConst(1)}, ""},
        {"lower", 236, {strConst("AbC1\xC9z")}, "abc1\xC9z"},
        {"upper", 261, {strConst("AbC1\xE9z")}, "ABC1\xE9Z"},
        {"space$", 256, {intConst(3)}, "   "},
        {"space$ 0", 256, {intConst(0)}, ""},
        {"space$ negative", 256, {intConst(-5)}, ""},
        {"space$ 255", 256, {intConst(255)}, std::string(255, ' ')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = runFunction(c.code, strVar(0), c.operands);
        EXPECT_EQ(m->errorCode, 0);
        EXPECT_EQ(strVarValue(*m, 0), c.expected);
    }
    // Space$ of 256 is one past the 255 limit, so it gives error 107 and the destination is kept.
    auto m = runFunction(256, strVar(0), {intConst(256)});
    EXPECT_EQ(m->errorCode, 107);
    EXPECT_EQ(strVarValue(*m, 0), "unchanged");
}

TEST(CoreStrings, RealsFormatWithPercentG) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        const char *expected;
    };
    // Reals are formatted like printf %g: six significant digits, and exponent form once the
    // exponent is below -4 or at least 6. So 123456 stays plain, 1234567 becomes 1.23457e+06, and
    // 16777217.0f, already 16777216 as a float, prints as 1.67772e+07.
    const Case cases[] = {{1.0f, "1"},
                          {0.1f, "0.1"},
                          {-2.5f, "-2.5"},
                          {123456.0f, "123456"},
                          {1234567.0f, "1.23457e+06"},
                          {0.0001f, "0.0001"},
                          {0.00001f, "1e-05"},
                          {1.0f / 3, "0.333333"},
                          {-0.0f, "-0"},
                          {16777217.0f, "1.67772e+07"},
                          {std::numeric_limits<float>::infinity(), "inf"}};
    for (const Case &c : cases) {
        EXPECT_EQ(strVarValue(*runFunction(311, strVar(0), {realConst(c.value)}), 0), c.expected);
    }
    // For NaN only the presence of "nan" is checked, because the sign printed for it can vary.
    EXPECT_NE(strVarValue(*runFunction(311, strVar(0), {realConst(nan)}), 0).find("nan"), std::string::npos);
}

TEST(CoreStrings, NumberResults) {
    struct Case {
        const char *name;
        int code;
        Operand s;
        double expected;
    };
    // Val int skips leading blanks, stops at the first character that is not a digit, and clamps
    // to INT_MIN or INT_MAX. Val real reads decimal text only, so "0x10" and "inf" both give 0,
    // and "1e" gives 1 because the exponent marker has no digits.
    const Case cases[] = {
        {"asc", 203, strConst("A"), 65},
        {"asc of the empty string", 203, strConst(""), 0},
        {"asc is unsigned", 203, strConst("\xff"), 255},
        {"len", 234, strConst("hello"), 5},
        {"val int with blanks and a tail", 322, strConst("  42abc"), 42},
        {"val int negative", 322, strConst("-17"), -17},
        {"val int of a minus sign alone", 322, strConst("-"), 0},
        {"val int of no number", 322, strConst("abc"), 0},
        {"val int saturates", 322, strConst("99999999999"), INT_MAX},
        {"val int saturates below", 322, strConst("-99999999999"), INT_MIN},
        {"val real", 321, strConst("3.5e2x"), 350},
        {"val real without a leading digit", 321, strConst(" .5"), 0.5},
        {"val real with an unfinished exponent", 321, strConst("1e"), 1},
        {"val real takes decimal text only", 321, strConst("0x10"), 0},
        {"val real of inf text", 321, strConst("inf"), 0},
        {"val real of a minus sign alone", 321, strConst("-"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool real = c.code == 321;
        auto m = runFunction(c.code, real ? realVar(0) : intVar(0), {c.s});
        // Both results are widened to double. Every int32 and float converts to double exactly, so
        // the comparison stays exact.
        EXPECT_EQ(real ? static_cast<double>(realVarValue(*m, 0)) : static_cast<double>(intVarValue(*m, 0)),
                  c.expected);
    }
}

TEST(CoreMaths, DegreeFunctionsUseTheFixedFactors) {
    struct Case {
        const char *name;
        int code;
        std::vector<Operand> operands;
        float expected;
    };
    // acos(0) = 1.5707963 x 57.306590257879655; cos(90) = cos(90 x 0.01745) = cos(1.5705).
    const Case cases[] = {
        {"acos 0", 202, {realConst(0.0f)}, 90.01698303222656f},
        {"acos of int 1", 361, {intConst(1)}, 0.0f},
        {"asin 1", 204, {realConst(1.0f)}, 90.01698303222656f},
        {"atan 1", 205, {realConst(1.0f)}, 45.00849151611328f},
        {"atan2 (int, int)", 367, {intConst(0), intConst(-1)}, 180.03396606445312f},
        {"atan2 (real, int)", 366, {realConst(1.0f), intConst(1)}, 45.00849151611328f},
        {"cos 90 is not 0", 332, {intConst(90)}, 0.0002963267907034606f},
        {"sin 30", 341, {realConst(30.0f)}, 0.4999144673347473f},
        {"tan 45", 382, {intConst(45)}, 0.9997037053108215f},
        {"sinh of 1 degree", 372, {intConst(1)}, 0.017450885847210884f},
        {"tanh of 10 degrees", 226, {realConst(10.0f)}, 0.17275011539459229f},
        {"cosh 0", 371, {intConst(0)}, 1.0f},
        {"sqrt 2", 258, {intConst(2)}, 1.4142135381698608f},
        {"abs", 368, {realConst(-2.5f)}, 2.5f},
    };
    // The expected values use the fixed factors. For example, sin 30 is sin(30 × 0.01745) =
    // sin(0.5235), about 0.49991, and atan2(0, -1) is pi × 57.3066, about 180.034. The float
    // comparison is exact, so results must match to the bit.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(realVarValue(*runFunction(c.code, realVar(0), c.operands), 0), c.expected);
    }
    // Code 257 on -1 and acos on 2 both leave NaN in the destination.
    EXPECT_TRUE(std::isnan(realVarValue(*runFunction(257, realVar(0), {realConst(-1.0f)}), 0)));
    EXPECT_TRUE(std::isnan(realVarValue(*runFunction(202, realVar(0), {realConst(2.0f)}), 0)));
    // Code 218 writes an integer. e^1 = 2.718 becomes 2, so the fraction is dropped, and e^30,
    // about 1.07e13, keeps only its low 32 bits.
    EXPECT_EQ(intVarValue(*runFunction(218, intVar(0), {intConst(1)}), 0), 2);
    EXPECT_EQ(intVarValue(*runFunction(218, intVar(0), {intConst(30)}), 0), 595949076) << "low 32 bits of e^30";
}

TEST(CoreMaths, RandomSequenceFollowsTheSeed) {
    struct Case {
        const char *name;
        int seed; // 0 = no seeding: a fresh machine starts with seed 1
        int range;
        std::vector<int> expected;
    };
    // A draw is the generator value modulo range + 1. For range 6, 41 mod 7 = 6, 18467 mod 7 = 1
    // and 6334 mod 7 = 6. Range 0 takes every value modulo 1, which is always 0.
    const Case cases[] = {
        {"fresh machine", 0, 32767, {41, 18467, 6334, 26500, 19169}},
        {"seeded with 1 repeats it", 1, 32767, {41, 18467, 6334}},
        {"seed 12345", 12345, 32767, {7584, 19164, 25795}},
        {"modulo range + 1", 1, 6, {6, 1, 6, 5, 3}},
        {"range 0 is always 0", 1, 0, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Assembler p;
        if (c.seed != 0)
            p.op(245, {intConst(c.seed)});
        for (size_t k = 0; k < c.expected.size(); ++k)
            p.op(390, {intVar(static_cast<int>(k)), intConst(c.range)});
        // After the integer draws, one real draw (249) with the same range must land between 0 and
        // the range, inclusive.
        p.op(249, {realVar(0), intConst(c.range)}).op(213);
        auto m = run(p);
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(intVarValue(*m, static_cast<int>(k)), c.expected[k]) << k;
        EXPECT_GE(realVarValue(*m, 0), 0.0f);
        EXPECT_LE(realVarValue(*m, 0), static_cast<float>(c.range));
    }
    // -1 and INT_MIN are negative ranges, and INT_MAX leaves no room for range + 1. All three give
    // error 113 for both draw codes.
    for (int bad : {-1, INT_MIN, INT_MAX}) {
        for (int code : {390, 249}) {
            auto m = runFunction(code, code == 390 ? intVar(0) : realVar(0), {intConst(bad)});
            EXPECT_EQ(m->errorCode, 113) << code << " " << bad;
            EXPECT_EQ(m->randomSeed, 1u) << "a refused draw does not advance the generator";
        }
    }
}

TEST(CoreMaths, ColoursPackAndUnpack) {
    struct Case {
        int code;
        std::vector<Operand> operands;
        int32_t expected;
    };
    // Pack (391) computes r × 65536 + g × 256 + b without masking, so 256 gives 0x1000000 and (0,
    // 1, -1) gives 256 - 1 = 255. Each unpack code takes one byte (0x12, 0x34 or 0x56 of
    // 0x123456), so -1 gives 255.
    const Case cases[] = {
        {391, {intConst(255), intConst(128), intConst(1)}, 0xFF8001},
        {391, {intConst(256), intConst(0), intConst(0)}, 0x1000000}, // components are not masked
        {391, {intConst(0), intConst(1), intConst(-1)}, 255},
        {392, {intConst(0x123456)}, 0x12},
        {393, {intConst(0x123456)}, 0x34},
        {394, {intConst(0x123456)}, 0x56},
        {392, {intConst(-1)}, 255},
    };
    for (const Case &c : cases)
        EXPECT_EQ(intVarValue(*runFunction(c.code, intVar(0), c.operands), 0), c.expected) << c.code;
}
