/*
 * Checks array and DATA instructions by assembling small programs, running them and reading back
 * cells, array storage, the data pointer and the error code. The array tests pick the dimension,
 * store and read codes from the element kind and the number of subscripts, so one table of bounds
 * and subscripts covers integer, real and string arrays. They cover which subscripts are accepted,
 * redimensioning, release, reads and stores where no array exists, and sizes that must be refused
 * without losing the old array. The DATA tests follow the read pointer through typed items and
 * restores, including a read whose destination is a temporary holding an array element.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "vm/tests/core_test_support.h"

using namespace vm;
using namespace vm::assembly;
using namespace vm::testing;

namespace {

// Turns each integer into a constant operand and keeps their order, so a list of bounds or
// subscripts can follow an instruction's other operands.
std::vector<Operand> ints(const std::vector<int> &values) {
    std::vector<Operand> out;
    for (int v : values)
        out.push_back(intConst(v));
    return out;
}

// Writes the code as a raw word and then each operand in order, so the code and the number of
// operands can both be computed at run time.
void emit(Assembler &a, int code, std::vector<Operand> operands) {
    a.word(raw(code));
    for (const Operand &o : operands)
        a.word(o);
}

// Returns a with b appended. Because a is taken by value, the caller's list is not changed.
std::vector<Operand> join(std::vector<Operand> a, const std::vector<Operand> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(CoreArrays, OnlyTheLinearIndexIsChecked) {
    struct Case {
        const char *name;
        std::vector<int> highest;    // dim a(h1, ..., hk)
        std::vector<int> subscripts; // store 7 there, then read it back
        bool inside;
    };
    // The expectations fit one linear index in which the first subscript varies fastest. In
    // a(2,3), which has 3 × 4 = 12 elements, (5,0) maps to 5 and is accepted although 5 > 2, while
    // (0,4) maps to 4 × 3 = 12 and is refused. In a(1,1,1,1,2), (1,0,1,0,2) maps to 1 + 4 + 32 =
    // 37 of 48 elements.
    const Case cases[] = {
        {"a(0) has one element", {0}, {0}, true},
        {"a(0) has only one", {0}, {1}, false},
        {"a(10) has eleven elements", {10}, {10}, true},
        {"negative subscript", {10}, {-1}, false},
        {"(5, 0) is inside (2, 3)", {2, 3}, {5, 0}, true},
        {"(0, 4) is outside (2, 3)", {2, 3}, {0, 4}, false},
        {"last element of (2, 3)", {2, 3}, {2, 3}, true},
        {"3 dimensions, last element", {1, 2, 3}, {1, 2, 3}, true},
        {"3 dimensions, past the end", {1, 2, 3}, {2, 2, 3}, false},
        {"4 dimensions", {1, 1, 1, 1}, {1, 1, 1, 1}, true},
        {"4 dimensions, last subscript too big", {1, 1, 1, 1}, {0, 0, 0, 2}, false},
        {"5 dimensions", {1, 1, 1, 1, 2}, {1, 0, 1, 0, 2}, true},
        {"5 dimensions, past the end", {1, 1, 1, 1, 2}, {0, 0, 0, 0, 3}, false},
        {"a wild subscript that wraps stays checked", {2, 3}, {0, INT_MIN + 1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int k = static_cast<int>(c.highest.size());
        // Each case runs three times, for integer, real and string arrays, each time storing a
        // value of the matching type.
        for (int kind = 0; kind < 3; ++kind) {
            const Operand v = kind == 0 ? intVar(0) : kind == 1 ? realVar(0) : strVar(0);
            const Operand x = kind == 0 ? intConst(7) : kind == 1 ? realConst(7.5f) : strConst("seven");
            const Operand d = kind == 0 ? intVar(1) : kind == 1 ? realVar(1) : strVar(1);
            Assembler p;
            // Codes are grouped by element type and dimension count. For a two-dimensional real
            // array (kind 1, k 2) the dimension, store and read codes are 512, 567 and 667.
            emit(p, 500 + 10 * kind + k, join({v}, ints(c.highest)));
            emit(p, 560 + 5 * kind + k, join(join({v}, ints(c.subscripts)), {x}));
            emit(p, 660 + 5 * kind + k, join({d, v}, ints(c.subscripts)));
            p.op(213);
            auto m = run(p);
            // Error 102 is the refusal for an outside subscript. When the subscript is inside, the
            // value read back into d must equal the one stored.
            EXPECT_EQ(m->errorCode, c.inside ? 0 : 102) << "kind " << kind;
            if (!c.inside)
                continue;
            if (kind == 0) {
                EXPECT_EQ(intVarValue(*m, 1), 7);
            } else if (kind == 1) {
                EXPECT_EQ(realVarValue(*m, 1), 7.5f);
            } else {
                EXPECT_EQ(strVarValue(*m, 1), "seven");
            }
        }
    }
}

// The array is filled, dimensioned again, read, then released. Reads and stores are also made
// against variables that hold no array, and each must complete without an error.
TEST(CoreArrays, CreateReleaseAndReadsOfWhatIsNotThere) {
    Assembler p;
    p.op(501, {intVar(0), intConst(4)}).op(561, {intVar(0), intConst(2), intConst(9)});
    p.op(501, {intVar(0), intConst(4)}); // created again: all 0
    p.op(661, {intVar(1), intVar(0), intConst(2)});
    p.op(521, {strVar(0), intConst(3)}).op(671, {strVar(1), strVar(0), intConst(1)}); // never written
    p.op(571, {strVar(0), intConst(1), strConst("kept")}).op(671, {strVar(2), strVar(0), intConst(1)});
    p.op(526, {strVar(0)});                                // release: the cell holds ""
    p.op(671, {strVar(3), strVar(0), intConst(1)});        // no array: ""
    p.op(566, {realVar(0), intConst(0), realConst(1.0f)}); // store into no array: ignored
    p.op(666, {realVar(1), realVar(0), intConst(0)});      // read from no array: 0
    // 16777217 is 2^24 + 1, which a float cannot hold exactly, so the real element keeps 16777216.
    p.op(511, {realVar(2), intConst(1)}).op(576, {realVar(2), intConst(1), intConst(16777217)});
    p.op(666, {realVar(3), realVar(2), intConst(1)});
    p.op(506, {intVar(0)}).op(213);
    auto m = run(p);
    EXPECT_EQ(m->errorCode, 0);
    EXPECT_EQ(intVarValue(*m, 1), 0);
    EXPECT_EQ(strVarValue(*m, 1), "");
    EXPECT_EQ(strVarValue(*m, 2), "kept");
    EXPECT_EQ(strVarValue(*m, 0), "");
    EXPECT_NE(m->cells[kStringVarBase].s, nullptr) << "a released string array's cell holds an empty heap string";
    EXPECT_EQ(strVarValue(*m, 3), "");
    EXPECT_EQ(realVarValue(*m, 1), 0.0f);
    EXPECT_EQ(realVarValue(*m, 3), 16777216.0f);
    // Code 506 releases the integer array: no storage is left, and the variable's own cell reads
    // as 0.
    EXPECT_EQ(m->arrays[0].storage, nullptr);
    EXPECT_EQ(intVarValue(*m, 0), 0);
}

// Every size below must fail with error 101 and leave the first array in place, whose element 1
// still holds 5.
TEST(CoreArrays, ImpossibleSizesAreRefusedAndKeepTheOldArray) {
    // Each size here is impossible. A highest index of -2 gives a size of -1. {-3,-3} gives -2 ×
    // -2 = 4, which is positive, yet it is still refused. 65536 × 65536 is 2^32, which wraps to 0
    // in 32 bits.
    for (const std::vector<int> &highest : {std::vector<int>{-2}, {1 << 30}, {65535, 65535}, {-3, -3}}) {
        Assembler p;
        p.op(501, {intVar(0), intConst(2)}).op(561, {intVar(0), intConst(1), intConst(5)});
        emit(p, 500 + static_cast<int>(highest.size()), join({intVar(0)}, ints(highest)));
        p.op(213);
        auto m = run(p);
        EXPECT_EQ(m->errorCode, 101) << highest[0];
        // ASSERT stops the case before a null storage pointer is dereferenced on the next line.
        ASSERT_NE(m->arrays[0].storage, nullptr);
        EXPECT_EQ(static_cast<int32_t *>(m->arrays[0].storage)[1], 5);
    }
}

// Data items are numbered from 0. A read whose type does not match the item yields 0, but the
// pointer still moves past that item. A read beyond the last item also yields 0.
TEST(CoreData, ReadsFollowTheTypeMapAndThePointer) {
    Assembler p;
    p.dataInt(5).dataReal(1.5f).dataString("six").dataInt(7);
    p.op(33, {intVar(0)});                         // 5
    p.op(33, {intVar(1)});                         // real item into an integer read: 0, pointer moves on
    p.op(35, {strVar(0)});                         // "six"
    p.op(34, {realVar(0)});                        // integer item into a real read: 0
    p.op(33, {intVar(2)});                         // past the end: 0
    p.op(31, {dataPos(1)}).op(34, {realVar(1)});   // restore to item 1: 1.5
    p.op(32).op(33, {intVar(3)});                  // restore: 5 again
    // Item 3 holds 7, yet a constant destination receives 0, and the later copy from that same
    // constant sees the 0.
    p.op(31, {dataPos(3)}).op(33, {intConst(99)}); // a constant destination receives 0
    p.op(151, {intVar(4), intConst(99)});
    p.op(213);
    auto m = run(p);
    EXPECT_EQ(m->errorCode, 0);
    EXPECT_EQ(intVarValue(*m, 0), 5);
    EXPECT_EQ(intVarValue(*m, 1), 0);
    EXPECT_EQ(strVarValue(*m, 0), "six");
    EXPECT_EQ(realVarValue(*m, 0), 0.0f);
    EXPECT_EQ(intVarValue(*m, 2), 0);
    EXPECT_EQ(realVarValue(*m, 1), 1.5f);
    EXPECT_EQ(intVarValue(*m, 3), 5);
    EXPECT_EQ(intVarValue(*m, 4), 0) << "the constant 99 cell was overwritten with 0";
    // After the restore to item 3 and one read, the pointer stands at 4.
    EXPECT_EQ(m->dataPointer, 4);
}

TEST(CoreData, ReadIntoAnArrayElementGoesThroughTheTemporary) {
    // read a(2): the element is read into a temporary, then the DATA read stores through it.
    Assembler p;
    p.dataInt(41).dataString("text").dataInt(43);
    // Code 661 fetches a(2) into intTemp(0), and the integer DATA read then stores 41 through that
    // temporary. The second program shows that the value reaches the element itself.
    p.op(501, {intVar(0), intConst(3)}).op(661, {intTemp(0), intVar(0), intConst(2)}).op(33, {intTemp(0)});
    p.op(521, {strVar(0), intConst(3)}).op(671, {strTemp(0), strVar(0), intConst(1)}).op(35, {strTemp(0)});
    // The array is released: the temporary's old reference must not reach freed storage.
    p.op(661, {intTemp(1), intVar(0), intConst(3)}).op(506, {intVar(0)}).op(33, {intTemp(1)});
    // With the integer array released, a(2) reads as 0, while the string element keeps "text".
    p.op(661, {intVar(1), intVar(0), intConst(2)});
    p.op(671, {strVar(1), strVar(0), intConst(1)}).op(213);
    auto m = run(p);
    EXPECT_EQ(m->errorCode, 0);
    EXPECT_EQ(intVarValue(*m, 1), 0) << "released";
    EXPECT_EQ(strVarValue(*m, 1), "text");
    EXPECT_EQ(m->cells[1].i, 43) << "the value stays in the temporary";

    // The same read without a release leaves a(2) holding the data value 41, so the write went to
    // the element and not only to the temporary.
    Assembler kept;
    kept.dataInt(41);
    kept.op(501, {intVar(0), intConst(3)}).op(661, {intTemp(0), intVar(0), intConst(2)}).op(33, {intTemp(0)});
    kept.op(661, {intVar(1), intVar(0), intConst(2)}).op(213);
    EXPECT_EQ(intVarValue(*run(kept), 1), 41);
}
