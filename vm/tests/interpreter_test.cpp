/*
 * Drives the interpreter through small assembled programs and checks how runs end, how slices
 * spend their budget, and how command codes are registered. machineWith from the test support
 * gives a machine with a loaded program. The first runSlice after a reset only clears the end
 * flag, so tests either run one slice before measuring or use runToEnd, which returns the number
 * of slices taken. The error code, warning and error line are read back after each run. A
 * FakePlatform supplies held keys, a clock and an instruction count where a test needs them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "vm/tests/vm_test_support.h"

using namespace vm;
using namespace vm::assembly;
using namespace vm::testing;

namespace {

// i = 0; repeat i = i + 1 until i >= limit; end
Assembler countingLoop(int limit) {
    // The loop ends once cell 3000, integer variable 0, reaches limit, as the counting test
    // checks.
    Assembler a;
    a.line(1).op(kSet, {intVar(0), intConst(0)});
    a.line(2).label("top").op(kAdd, {intVar(0), intConst(1)});
    a.line(3).op(kJumpIfLess, {intVar(0), intConst(limit), codePos("top")});
    a.line(4).op(kEnd);
    return a;
}

// A loop that never ends by itself.
Assembler spin() {
    Assembler a;
    // Nothing ends this loop, so only the slice budget or a break stops it.
    a.label("top").op(kAdd, {intVar(0), intConst(1)}).op(kJump, {codePos("top")});
    return a;
}

} // namespace

TEST(Interpreter, ProgramsEndTheWayTheyShould) {
    // errorCode, warning and errorLine are the expected readings after the run.
    struct Case {
        const char *name;
        std::function<Assembler()> program;
        bool standalone;
        int errorCode;
        bool warning;
        int errorLine;
        bool programEnded; // set by the end instruction and by a fatal raise, not by an unknown code
        int endWord;       // code index the program counter is left on, -1 = not checked
    };
    const Case cases[] = {
        {"only the final 0 word", [] { return Assembler(); }, false, 0, false, 0, false, 0},
        {"counting loop then end", [] { return countingLoop(1000); }, false, 0, false, 0, true, -1},
        {"a code in a gap of the families",
         [] {
             Assembler a;
             // kSet with two operands fills words 0 to 2, so the unknown code 156 sits at word 3,
             // where the counter is expected to stop.
             a.op(kSet, {intVar(0), intConst(1)}).op(156).op(kSet, {intVar(0), intConst(2)});
             return a;
         },
         false, 0, false, 0, false, 3},
        {"a negative word reached as a command",
         [] {
             Assembler a;
             // The words are kJump at 0, its target at 1, -5 at 2 and -9 at 3; the jump skips -5
             // and stops on -9.
             a.op(kJump, {codeAt(3)}).word(raw(-5)).word(raw(-9));
             return a;
         },
         false, 0, false, 0, false, 3},
        {"code without the final 0 runs into the guard words",
         [] {
             Assembler a;
             // Without the final 0, the kSet ends at word 2 and word 3 is the first guard word,
             // which reads as 0.
             a.op(kSet, {intVar(0), intConst(1)}).endWithZero(false);
             return a;
         },
         false, 0, false, 0, false, 3},
        {"fatal error at its line",
         [] {
             Assembler a;
             a.line(6).op(kSet, {intVar(0), intConst(1)});
             // The expected errorLine 7 is the line of the raising instruction.
             a.line(7).op(kRaise, {intConst(105)});
             a.line(8).op(kSet, {intVar(0), intConst(2)});
             return a;
         },
         false, 105, false, 7, true, -1},
        {"fatal error in a standalone run",
         [] {
             Assembler a;
             a.line(3).op(kRaise, {intConst(102)}).line(4).op(kEnd);
             return a;
         },
         true, 102, false, 3, true, -1},
        {"recoverable code through raise, editor run",
         [] {
             Assembler a;
             // In an editor run, code 4001 only sets a warning and the program is not marked
             // ended. The standalone version of this case drops the code and ends with no error.
             a.line(2).op(kRaise, {intConst(4001)}).line(3).op(kEnd);
             return a;
         },
         false, 4001, true, 2, false, -1},
        {"recoverable code through raise, standalone run",
         [] {
             Assembler a;
             a.line(2).op(kRaise, {intConst(4001)}).line(3).op(kEnd);
             return a;
         },
         true, 0, false, 0, true, -1},
        {"division by zero path, editor run",
         [] {
             Assembler a;
             // kRecoverable with 111 follows the same rule: a warning in the editor, nothing in a
             // standalone run.
             a.line(5).op(kRecoverable, {intConst(111)}).op(kEnd);
             return a;
         },
         false, 111, true, 5, false, -1},
        {"division by zero path, standalone run",
         [] {
             Assembler a;
             a.line(5).op(kRecoverable, {intConst(111)}).op(kEnd);
             return a;
         },
         true, 0, false, 0, true, -1},
        {"a handler that throws",
         [] {
             Assembler a;
             // An exception thrown by a handler is reported as 10010 at that handler's line.
             a.line(9).op(kThrow).op(kEnd);
             return a;
         },
         false, 10010, false, 9, true, -1},
        {"a handler that runs out of memory",
         [] {
             Assembler a;
             // Running out of memory reports 101, and the standalone case below shows it is
             // reported the same way there.
             a.line(4).op(kExhaust).op(kEnd);
             return a;
         },
         false, 101, false, 4, true, -1},
        {"a handler that runs out of memory in a standalone run",
         [] {
             Assembler a;
             a.line(4).op(kExhaust).op(kEnd);
             return a;
         },
         true, 101, false, 4, true, -1},
        {"raise with code 0 ends without a report",
         [] {
             Assembler a;
             // Code 0 ends the program but leaves the error code, warning and line at zero.
             a.op(kRaise, {intConst(0)}).op(kEnd);
             return a;
         },
         false, 0, false, 0, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh machine, and standaloneRun is set before any slice runs.
        auto m = machineWith(c.program().build());
        m->standaloneRun = c.standalone;
        int slices = runToEnd(*m);
        EXPECT_LT(slices, 1000) << "the program never ended";
        EXPECT_TRUE(m->quitPosted);
        EXPECT_EQ(m->errorCode, c.errorCode);
        EXPECT_EQ(m->warning, c.warning);
        EXPECT_EQ(m->errorLine, c.errorLine);
        EXPECT_EQ(m->programEnded, c.programEnded);
        if (c.endWord >= 0) {
            // codeIndex turns the program counter pointer back into a code word index.
            EXPECT_EQ(codeIndex(*m, m->pc), c.endWord);
        }
    }
}

TEST(Interpreter, CountingLoopComputesItsResult) {
    auto m = machineWith(countingLoop(100000).build());
    runToEnd(*m);
    // Cell 3000 is integer variable 0.
    EXPECT_EQ(m->cells[3000].i, 100000);
    EXPECT_EQ(m->errorCode, 0);
}

TEST(Interpreter, FirstSliceAfterResetOnlyClearsTheEndFlag) {
    auto m = machineWith(countingLoop(10).build());
    runSlice(*m);
    EXPECT_EQ(m->instructionsExecuted, 0u);
    EXPECT_FALSE(m->endSlice);
    runSlice(*m);
    EXPECT_TRUE(m->quitPosted);
}

TEST(Interpreter, InactiveWindowRunsNothing) {
    auto m = machineWith(countingLoop(10).build());
    runSlice(*m);
    m->windowActive = false;
    runSlice(*m);
    // The count stays at zero while the window is inactive, and the program finishes once the
    // window is active again.
    EXPECT_EQ(m->instructionsExecuted, 0u);
    m->windowActive = true;
    runSlice(*m);
    EXPECT_TRUE(m->quitPosted);
}

TEST(Interpreter, SliceWithoutProgramDoesNothing) {
    auto m = createMachine();
    resetForRun(*m);
    runSlice(*m);
    runSlice(*m);
    EXPECT_FALSE(m->quitPosted);
}

TEST(Interpreter, TimedSliceYieldsAfterItsBudgetOnTheVirtualClock) {
    auto m = machineWith(spin().build());
    // The clearing slice runs first, so each measured slice starts with a fresh budget.
    runSlice(*m);
    for (int slice = 0; slice < 3; ++slice) {
        uint64_t start = m->virtualMillis;
        runSlice(*m);
        uint64_t spent = m->virtualMillis - start;
        EXPECT_GT(spent, 33u);
        // Reset sets a 33 ms budget, and a slice may pass it by at most one virtual millisecond
        // before yielding.
        EXPECT_LE(spent, 34u) << "the slice overran its budget by more than a millisecond";
    }
    EXPECT_FALSE(m->quitPosted);
}

TEST(Interpreter, TimedSliceReportsEveryInstructionToThePlatform) {
    auto m = machineWith(spin().build());
    FakePlatform platform;
    // At 1000 instructions per fake millisecond, a slice of more than 33 ms runs over 33000
    // instructions, which the last check expects.
    platform.instructionsPerMs = 1000;
    m->platform = &platform;
    runSlice(*m);
    runSlice(*m);
    EXPECT_EQ(platform.instructions, m->instructionsExecuted);
    EXPECT_GT(platform.clock, 33u);
    EXPECT_LE(platform.clock, 36u);
    uint64_t before = platform.instructions;
    runSlice(*m);
    EXPECT_EQ(platform.instructions, m->instructionsExecuted);
    EXPECT_GT(platform.instructions - before, 33000u);
}

TEST(Interpreter, UntimedSliceChecksBreakKeysAndDrawQueueEvery201Instructions) {
    struct Case {
        const char *name;
        bool standalone;
        int heldKey;
        int drawQueue;
        int expectedInstructions;
    };
    // The check at the 201st instruction ends the slice when F11 or F12 is held outside a
    // standalone run, or when more than 32000 items are queued for drawing. The queue limit
    // applies in standalone runs too, while a held key there is ignored and the slice runs all
    // 5000.
    const Case cases[] = {
        {"nothing asks for a break", false, 0, 0, 5000},
        {"F11 outside a standalone run", false, platform::kScanF11, 0, 201},
        {"F12 outside a standalone run", false, platform::kScanF12, 0, 201},
        {"F11 in a standalone run", true, platform::kScanF11, 0, 5000},
        {"32000 queued items", false, 0, 32000, 5000},
        {"32001 queued items", false, 0, 32001, 201},
        {"32001 queued items in a standalone run", true, 0, 32001, 201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Assembler a;
        a.op(kCount);
        auto m = machineWith(a.build());
        FakePlatform platform;
        m->platform = &platform;
        m->standaloneRun = c.standalone;
        if (c.heldKey)
            platform.keys[c.heldKey] = true;
        m->drawQueueLength = c.drawQueue;
        runSlice(*m);
        // Turns off the timed budget and auto refresh, so only the instruction-count checks can
        // end this slice.
        m->timedSlices = false;
        m->autoRefresh = false;
        runSlice(*m);
        // The test reads the number of instructions run from cells[0].
        EXPECT_EQ(m->cells[0].i, c.expectedInstructions);
        // inputRefresh is set in every case, including the full 5000-instruction slice.
        EXPECT_TRUE(m->inputRefresh);
    }
}

TEST(Interpreter, UntimedInstructionCountCarriesAcrossSlices) {
    // Each slice runs add, yield; the 201st instruction overall sets the input-refresh flag.
    Assembler a;
    a.label("top").op(kAdd, {intVar(0), intConst(1)}).op(kYield).op(kJump, {codePos("top")});
    auto m = machineWith(a.build());
    runSlice(*m);
    m->timedSlices = false;
    uint64_t before = 0;
    // Keeps running slices, at most 200, until the flag appears; before holds the total at the
    // start of the slice that set it.
    for (int slice = 0; slice < 200 && !m->inputRefresh; ++slice) {
        before = m->instructionsExecuted;
        runSlice(*m);
    }
    ASSERT_TRUE(m->inputRefresh);
    // The total crossed 201 inside that slice, which shows the count was not reset between slices.
    EXPECT_LT(before, 201u);
    EXPECT_GE(m->instructionsExecuted, 201u);
    runSlice(*m);
    EXPECT_FALSE(m->inputRefresh) << "every slice starts with the flag cleared";
}

TEST(Interpreter, DebugModeTracesEveryInstructionBeforeItRuns) {
    Assembler a;
    a.op(kSet, {intVar(0), intConst(5)}).op(kJump, {codePos("end")}).op(kSet, {intVar(0), intConst(6)});
    a.label("end").op(kEnd);
    auto m = machineWith(a.build());
    std::vector<std::pair<int, int>> trace;
    m->debugMode = true;
    m->traceInstruction = [&trace](int position, int code) { trace.emplace_back(position, code); };
    runToEnd(*m);
    // Positions are code word indexes: kSet takes 0 to 2, kJump 3 and 4, the skipped kSet 5 to 7,
    // and kEnd 8. The skipped instruction is never traced.
    std::vector<std::pair<int, int>> expected = {{0, kSet}, {3, kJump}, {8, kEnd}};
    EXPECT_EQ(trace, expected);
}

TEST(Interpreter, ResetStartsTheRunAfresh) {
    auto m = machineWith(countingLoop(10).build());
    runToEnd(*m);
    // Changes each field that reset is expected to restore.
    m->errorCode = 5;
    m->depth = 3;
    m->dataPointer = 4;
    m->autoRefresh = false;
    m->timedSlices = false;
    m->sliceBudgetMs = 1;
    // The counter is static so the captureless lambda can reach it.
    static int hookCalls = 0;
    m->runStartHooks.push_back([](Machine &) { ++hookCalls; });
    resetForRun(*m);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(m->pc, m->program.code.data());
    // endSlice is set again, so the next slice only clears it.
    EXPECT_TRUE(m->endSlice);
    EXPECT_TRUE(m->autoRefresh && m->timedSlices);
    EXPECT_EQ(m->sliceBudgetMs, 33);
    EXPECT_EQ(m->errorCode, 0);
    EXPECT_EQ(m->depth, 0);
    EXPECT_EQ(m->dataPointer, 0);
    EXPECT_FALSE(m->quitPosted || m->programEnded);
    // Reset may keep frames allocated, but their count stays within kCallStackSize.
    EXPECT_LE(m->frames.size(), size_t(kCallStackSize));
}

namespace {
// Two distinct functions let a registered handler be told apart by its address.
void first(Machine &) {}
void second(Machine &) {}
} // namespace

TEST(Dispatch, RegistrationRejectsBadTablesWithoutChangingAnything) {
    struct Case {
        const char *name;
        std::vector<CommandEntry> entries;
        bool accepted;
    };
    // 9995 is accepted and 9996 refused as past the last code, and code 0 is reserved for the
    // final word. Each refused table pairs a fresh valid code with one bad entry, to show the
    // table is taken whole or not at all.
    const Case cases[] = {
        {"two new codes", {{9801, &first, "a"}, {9802, &second, "b"}}, true},
        {"code 0 is the final word", {{9803, &first, "a"}, {0, &first, "zero"}}, false},
        {"past the last code", {{9804, &first, "a"}, {9996, &first, "big"}}, false},
        {"negative", {{9805, &first, "a"}, {-1, &first, "neg"}}, false},
        {"duplicate inside the table", {{9806, &first, "a"}, {9806, &second, "again"}}, false},
        {"code already registered", {{9807, &first, "a"}, {9801, &second, "taken"}}, false},
        {"no handler", {{9808, nullptr, "none"}}, false},
        {"the last code", {{9995, &first, "switch"}}, true},
    };
    auto m = createMachine();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registerCommands(*m, c.entries.data(), c.entries.size()), c.accepted);
        for (const CommandEntry &e : c.entries) {
            // Codes outside the valid range are skipped before handlerOf is asked about them.
            if (e.code < 0 || e.code > kMaxCommandCode)
                continue;
            if (c.accepted) {
                EXPECT_EQ(handlerOf(*m, e.code), e.handler);
            } else if (e.code != 9801) {
                EXPECT_EQ(handlerOf(*m, e.code), nullptr) << e.code;
            }
        }
    }
    EXPECT_EQ(handlerOf(*m, 9801), &first);
    EXPECT_TRUE(hasHandler(*m, 9801));
    EXPECT_FALSE(hasHandler(*m, 156));
    EXPECT_EQ(handlerOf(*m, 0), nullptr);
    // meanings keeps the name given with each accepted code, and refused tables leave their names
    // null.
    EXPECT_STREQ(m->meanings[9801], "a");
    EXPECT_STREQ(m->meanings[9995], "switch");
    for (int rejected : {9803, 9806, 9807, 9808})
        EXPECT_EQ(m->meanings[rejected], nullptr) << rejected;
}
