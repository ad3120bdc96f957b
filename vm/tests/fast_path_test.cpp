// The interpreter's fast path (ZV_CORE_FAST_STEPS and the pairs in vm/core_ops.h) against the
// handler tables, and programs run both ways (Machine::handlersOnly).
//
// The two are kept in step by these tests rather than by a static_assert: the handler tables live in
// one file per family and come together only when a machine is made (createMachine), so no single
// translation unit sees them all. A real machine's tables show every family's registration, so the
// tests also catch a fast code that no family registers or that one registers with another handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vm/core_ops.h"
#include "vm/tests/core_test_support.h"

using namespace vm;
using namespace vm::assembly;
using namespace vm::testing;

namespace {

struct FastEntry {
    const char *name;
    core::FastStep step;
    Handler handler; // the handler that runs the same step
    int operands;
    std::vector<int> codes;
};

const std::vector<FastEntry> &fastEntries() {
    using namespace vm::core;
    static const std::vector<FastEntry> entries = {
#define ZV_FAST_ENTRY(name, step, partner, operands, ...)                                                              \
    {#name, FastStep::name, &stepHandler<step>, operands, {__VA_ARGS__}},
        ZV_CORE_FAST_STEPS(ZV_FAST_ENTRY)
#undef ZV_FAST_ENTRY
    };
    return entries;
}

Handler handlerOfStep(core::FastStep step) {
    for (const FastEntry &entry : fastEntries())
        if (entry.step == step)
            return entry.handler;
    return nullptr;
}

} // namespace

TEST(FastPath, EachStepRunsExactlyTheCodesWhoseHandlerRunsIt) {
    auto m = createMachine();
    std::vector<std::string> mismatches;
    for (int code = 0; code <= kMaxCommandCode; ++code) {
        for (const FastEntry &entry : fastEntries()) {
            const bool listed = std::find(entry.codes.begin(), entry.codes.end(), code) != entry.codes.end();
            if (listed != (handlerOf(*m, code) == entry.handler))
                mismatches.push_back(std::string(entry.name) + " " + std::to_string(code) +
                                     (listed ? " (listed, another handler)" : " (its handler, not listed)"));
        }
    }
    EXPECT_EQ(mismatches, std::vector<std::string>{});
}

TEST(FastPath, PartnersStandForTheCodesWhoseHandlerRunsTheirStep) {
    using core::FastStep;
    using core::Partner;
    struct Case {
        const char *partner;
        std::function<bool(int)> standsFor;
        FastStep step;
    };
    const Case cases[] = {
        {"copy", [](int code) { return core::isPartner(Partner::Copy, code); }, FastStep::Copy},
        {"branch", [](int code) { return core::isPartner(Partner::Branch, code); }, FastStep::JumpIfFalse},
        {"for step", [](int code) { return core::isPartner(Partner::ForStep, code); }, FastStep::ForStep},
        {"return", &core::isReturnWord, FastStep::ReturnWord},
        {"call", [](int code) { return code == core::kCallWord; }, FastStep::Call},
    };
    auto m = createMachine();
    for (const Case &c : cases) {
        const Handler handler = handlerOfStep(c.step);
        ASSERT_NE(handler, nullptr) << c.partner;
        std::vector<int> mismatches;
        for (int code = 0; code <= kMaxCommandCode; ++code)
            if (c.standsFor(code) != (handlerOf(*m, code) == handler))
                mismatches.push_back(code);
        EXPECT_EQ(mismatches, std::vector<int>{}) << c.partner;
    }
}

TEST(FastPath, OperandCountsAreWhereTheHandlersGoOn) {
    // Pairing looks for the partner after the operands or at the last operand's target, so each
    // count must be where the registered handler leaves the program counter. Every operand word of
    // the probed instruction names a cell holding 0 (no array, no divisor, a for step of 0) and
    // targets its own landing word, so the handler either goes on after its operands or jumps
    // through its last operand.
    constexpr int kLanding = 8; // operand j (from 0) targets word kLanding + j
    constexpr int kMaxOperands = 4;
    for (const FastEntry &entry : fastEntries()) {
        if (entry.step == core::FastStep::Call)
            continue; // a call's words vary with its argument count; nothing is paired after one
        for (int code : entry.codes) {
            Assembler a;
            a.op(code, {raw(0), raw(0), raw(0), raw(0)}).words({raw(0), raw(0), raw(0), raw(0), raw(0), raw(0)});
            auto m = createMachine();
            const std::vector<uint8_t> image = a.build();
            ASSERT_TRUE(loadImage(*m, image.data(), image.size()));
            resetForRun(*m);
            Op *const code0 = m->program.code.data();
            for (int j = 0; j < kMaxOperands; ++j) {
                code0[1 + j].cell = &m->cells[kIntTempBase];
                code0[1 + j].target = kLanding + j;
            }
            const Handler handler = handlerOf(*m, code);
            ASSERT_NE(handler, nullptr) << entry.name << " " << code;
            m->pc = code0 + 1;
            handler(*m);
            const Op *const goesOn = code0 + 1 + entry.operands;
            const Op *const jumps = code0 + kLanding + entry.operands - 1;
            EXPECT_TRUE(m->pc == goesOn || m->pc == jumps) << entry.name << " " << code << " (" << entry.operands
                                                           << " operands) left the counter on word " << (m->pc - code0);
        }
    }
}

namespace {

// --- the same programs both ways ---

// Integer, real and string cells, the instructions the fast path runs together, and instructions
// only the handlers run between them.
Assembler loopsAndArithmetic() {
    Assembler p;
    p.line(1).op(151, {intVar(0), intConst(0)}).op(152, {realVar(1), realConst(0.25f)});
    // for v1 = 1 to 3000 step 3 (the next runs with the for step)
    p.line(2).op(151, {intVar(1), intConst(-2)});
    p.label("for").op(7, {intVar(1), intConst(3000), intConst(3), codePos("endfor")});
    p.line(3).op(81, {intTemp(0), intVar(0), intVar(1)}).op(151, {intVar(0), intTemp(0)});          // v0 = v0 + v1
    p.line(4).op(74, {realTemp(0), intVar(1), realConst(0.5f)}).op(152, {realVar(0), realTemp(0)}); // r0 = v1 * 0.5
    p.line(5).op(86, {realTemp(1), realVar(1), realVar(0)}).op(152, {realVar(1), realTemp(1)});     // r1 = r1 + r0
    p.line(6).op(154, {intTemp(1), realVar(1)}).op(151, {intVar(2), intTemp(1)});                   // v2 = int(r1)
    p.line(7).op(96, {realTemp(2), realVar(1), realConst(1.5f)}).op(155, {realTemp(3), intVar(2)});
    p.op(76, {realTemp(4), realTemp(2), realTemp(3)}).op(152, {realVar(2), realTemp(4)});
    p.line(8).op(8, {intVar(1), codePos("for")});
    p.label("endfor");
    // while v3 < 50000: v3 = v3 + 7
    p.line(9).label("while").op(115, {intTemp(2), intVar(3), intConst(50000)}).op(9, {intTemp(2), codePos("wend")});
    p.line(10).op(81, {intTemp(3), intVar(3), intConst(7)}).op(151, {intVar(3), intTemp(3)});
    p.line(11).op(10, {codePos("while")});
    // repeat v4 = v4 * 3 + 1 until v4 >= 1000
    p.line(12).label("wend").op(151, {intVar(4), intConst(1)});
    p.line(13).label("repeat").op(71, {intTemp(4), intVar(4), intConst(3)});
    p.op(81, {intTemp(5), intTemp(4), intConst(1)}).op(151, {intVar(4), intTemp(5)});
    p.line(14).op(113, {intTemp(6), intVar(4), intConst(1000)}).op(12, {intTemp(6), codePos("repeat")});
    // if (v0 and 2) or (v3 <> 50001) then v5 = 1 else v5 = 2 (the else part makes a label call)
    p.line(15).op(123, {intTemp(7), intVar(0), intConst(2)}).op(119, {intTemp(8), intVar(3), intConst(50001)});
    p.op(124, {intTemp(9), intTemp(7), intTemp(8)}).op(1, {intTemp(9), codePos("else")});
    p.line(16).op(151, {intVar(5), intConst(1)}).op(2, {codePos("endif")});
    p.line(17).label("else").op(41, {codePos("sub")}).op(151, {intVar(5), intConst(2)});
    // divisions, one by zero (recoverable: the run goes on as a standalone run does)
    p.line(18).label("endif").op(61, {intTemp(10), intVar(0), intConst(7)}).op(151, {intVar(6), intTemp(10)});
    p.line(19).op(61, {intTemp(11), intVar(0), intConst(0)}).op(151, {intVar(7), intTemp(11)});
    p.line(20).op(66, {realTemp(5), realVar(1), realConst(3.0f)}).op(65, {realTemp(6), realTemp(5), intConst(2)});
    p.op(152, {realVar(3), realTemp(6)});
    // a partner that reads another cell than the one just written runs on its own
    p.line(21).op(91, {intTemp(12), intVar(0), intConst(1)}).op(151, {intVar(8), intVar(6)});
    p.op(101, {intTemp(13), intConst(1), intConst(2)}).op(1, {intTemp(14), codePos("skip")});
    p.op(151, {intVar(9), intConst(1)});
    p.line(22).label("skip").op(153, {strVar(0), strConst("done")});
    p.op(301, {intVar(0)}).op(302, {realVar(1)}).op(301, {intVar(4)}).op(303, {strVar(0)}).op(213);
    p.label("sub").op(412, {intVar(10)}).op(43);
    return p;
}

// Recursion with a computation run with the call after it and with the return, and a return run
// with the copy of the function's value after the call.
Assembler recursion() {
    Assembler p;
    p.owner(VarKind::Real, 0, 2);
    p.line(1);
    call(p, "fib", intTemp(0), {intConst(20)});
    p.op(151, {intVar(1), intTemp(0)}).op(301, {intVar(1)});
    p.line(2);
    call(p, "half", realTemp(0), {realConst(96.0f)});
    p.op(152, {realVar(1), realTemp(0)}).op(302, {realVar(1)}).op(213);
    fibonacciFunction(p);
    // half(r): if r < 1 then exitfunction r; endfunction half(r * 0.5) + 1
    p.line(8);
    header(p, "half", {realVar(0)}, 2);
    p.line(9).op(116, {intTemp(60), realVar(0), realConst(1.0f)}).op(1, {intTemp(60), codePos("halve")});
    p.op(29, {realVar(0)});
    p.line(10).label("halve").op(76, {realTemp(61), realVar(0), realConst(0.5f)});
    call(p, "half", realTemp(62), {realTemp(61)});
    p.op(86, {realTemp(63), realTemp(62), realConst(1.0f)}).op(24, {realTemp(63)});
    return p;
}

// Arrays of one and two dimensions, then an index outside the array: a fatal error at its line.
Assembler arrays() {
    Assembler p;
    p.line(1).op(501, {intVar(0), intConst(10)}).op(511, {realVar(0), intConst(4)});
    p.op(502, {intVar(1), intConst(3), intConst(3)}).op(512, {realVar(1), intConst(2), intConst(2)});
    p.line(2).op(151, {intVar(2), intConst(-1)});
    p.label("for").op(7, {intVar(2), intConst(10), intConst(1), codePos("endfor")});
    p.line(3).op(71, {intTemp(0), intVar(2), intVar(2)}).op(561, {intVar(0), intVar(2), intTemp(0)});
    p.line(4).op(155, {realTemp(0), intVar(2)}).op(566, {realVar(0), intConst(2), realTemp(0)});
    p.line(5).op(562, {intVar(1), intConst(1), intConst(2), intVar(2)});
    p.op(567, {realVar(1), intConst(2), intConst(1), realConst(2.5f)});
    p.line(6).op(8, {intVar(2), codePos("for")});
    p.line(7).label("endfor").op(661, {intTemp(1), intVar(0), intConst(7)}).op(151, {intVar(3), intTemp(1)});
    p.op(666, {realTemp(1), realVar(0), intConst(2)}).op(152, {realVar(2), realTemp(1)});
    p.op(662, {intTemp(2), intVar(1), intConst(1), intConst(2)}).op(301, {intTemp(2)});
    p.op(667, {realTemp(2), realVar(1), intConst(2), intConst(1)}).op(302, {realTemp(2)});
    p.line(8).op(561, {intVar(0), intConst(11), intConst(1)}); // outside: error 102, the program stops
    p.line(9).op(151, {intVar(4), intConst(1)}).op(213);
    return p;
}

enum class Dispatch { FastPath, HandlersOnly, SwitchedEverySlice };

struct Outcome {
    std::unique_ptr<RecordingConsole> console = std::make_unique<RecordingConsole>();
    std::unique_ptr<Machine> machine;
};

Outcome runWith(const Assembler &program, Dispatch dispatch) {
    Outcome outcome;
    outcome.machine = machineWith(program.build());
    Machine &m = *outcome.machine;
    m.console = outcome.console.get();
    m.standaloneRun = true; // a recoverable error lets the program go on
    m.sliceBudgetMs = 1;    // slices of about 10,000 instructions, so the switch changes between them
    for (int slice = 0; !m.quitPosted && slice < 10000; ++slice) {
        m.handlersOnly = dispatch == Dispatch::HandlersOnly || (dispatch == Dispatch::SwitchedEverySlice && slice % 2);
        runSlice(m);
    }
    EXPECT_TRUE(m.quitPosted);
    return outcome;
}

// Where two machines differ: cells (number and string), arrays and the run's outcome.
std::vector<std::string> differences(const Machine &a, const Machine &b) {
    std::vector<std::string> found;
    for (int k = 0; k < kCellCount; ++k)
        if (a.cells[k].i != b.cells[k].i || std::strcmp(text(a.cells[k]), text(b.cells[k])) != 0)
            found.push_back("cell " + std::to_string(k));
    for (int k = 0; k < kVariableCellCount; ++k) {
        const ArrayEntry &x = a.arrays[k];
        const ArrayEntry &y = b.arrays[k];
        const bool same = x.kind == y.kind && x.total == y.total &&
                          std::memcmp(x.sizes, y.sizes, sizeof x.sizes) == 0 &&
                          (x.kind == ArrayKind::None || x.kind == ArrayKind::String ||
                           std::memcmp(x.storage, y.storage, sizeof(int32_t) * static_cast<size_t>(x.total)) == 0);
        if (!same)
            found.push_back("array of cell " + std::to_string(kIntVarBase + k));
    }
    if (a.errorCode != b.errorCode || a.errorLine != b.errorLine || a.warning != b.warning ||
        a.programEnded != b.programEnded || a.depth != b.depth)
        found.push_back("outcome");
    return found;
}

} // namespace

TEST(FastPath, ProgramsComputeTheSameThroughTheHandlersAlone) {
    struct Case {
        const char *name;
        Assembler program;
        std::vector<std::string> printed; // what the fast path prints, to show the program ran
        int errorCode;
    };
    const Case cases[] = {
        {"loops and arithmetic", loopsAndArithmetic(), {"1499500", "749750", "1093", "done"}, 0},
        {"recursion", recursion(), {"6765", "7.75"}, 0},
        {"arrays", arrays(), {"10", "2.5"}, 102},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome fast = runWith(c.program, Dispatch::FastPath);
        EXPECT_EQ(fast.console->printed(), c.printed);
        EXPECT_EQ(fast.machine->errorCode, c.errorCode);
        for (Dispatch dispatch : {Dispatch::HandlersOnly, Dispatch::SwitchedEverySlice}) {
            SCOPED_TRACE(dispatch == Dispatch::HandlersOnly ? "handlers only" : "switched every slice");
            const Outcome other = runWith(c.program, dispatch);
            EXPECT_EQ(other.console->calls, fast.console->calls);
            EXPECT_EQ(differences(*other.machine, *fast.machine), std::vector<std::string>{});
            // The fast path ran pairs (counted as one instruction each); the handler path none.
            EXPECT_LT(fast.machine->instructionsExecuted, other.machine->instructionsExecuted);
        }
    }
}
