// Shared by the core instruction tests: a console that records what reaches it, and running a
// hand-assembled program to its end.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "vm/assembler.h"
#include "vm/machine.h"
#include "vm/tests/vm_test_support.h"

namespace vm::testing {

// Records every call as one line: "print <text>|<stay>|<opaque>|<wrap>", "erase <x> <length>",
// "cursor <x>". The cursor moves one unit per character.
class RecordingConsole : public Console {
  public:
    std::vector<std::string> calls;
    int x = 0;

    void print(const std::string &text, bool stayOnLine, bool opaque, bool wrap) override {
        calls.push_back("print " + text + "|" + flag(stayOnLine) + flag(opaque) + flag(wrap));
        x = stayOnLine ? x + static_cast<int>(text.size()) : 0;
    }
    void erase(int startX, int length) override {
        calls.push_back("erase " + std::to_string(startX) + " " + std::to_string(length));
    }
    int cursorX() const override { return x; }
    void setCursorX(int newX) override {
        x = newX;
        calls.push_back("cursor " + std::to_string(newX));
    }
    // Only the printed texts, in order.
    std::vector<std::string> printed() const {
        std::vector<std::string> out;
        for (const std::string &c : calls) {
            if (c.rfind("print ", 0) == 0)
                out.push_back(c.substr(6, c.rfind('|') - 6));
        }
        return out;
    }

  private:
    static std::string flag(bool on) { return on ? "1" : "0"; }
};

struct RunOptions {
    bool standalone = false;
    Console *console = nullptr;
    int maxSlices = 1000;
};

// Loads the program, runs it until it ends and returns the machine for inspection.
inline std::unique_ptr<Machine> run(const assembly::Assembler &a, RunOptions options = {}) {
    auto m = machineWith(a.build());
    m->standaloneRun = options.standalone;
    m->console = options.console;
    runToEnd(*m, options.maxSlices);
    return m;
}

// A function header: 26, the parameter cells, the function number; `name` labels the entry position.
inline void header(assembly::Assembler &a, const std::string &name, std::initializer_list<assembly::Operand> params,
                   int number) {
    a.op(26);
    a.label(name).words(params).word(assembly::raw(number));
}

// A user-function call: 21, the entry position, the result cell, the argument count, the arguments.
inline void call(assembly::Assembler &a, const std::string &name, assembly::Operand result,
                 std::initializer_list<assembly::Operand> args) {
    using namespace assembly;
    std::vector<Operand> operands = {codePos(name), result, intConst(static_cast<int>(args.size()))};
    operands.insert(operands.end(), args.begin(), args.end());
    a.words({raw(21)});
    for (const Operand &o : operands)
        a.word(o);
}

// Function 1, fib(n): if n < 2 then exitfunction n; endfunction fib(n - 1) + fib(n - 2), with its
// parameter intVar(0) owned by it. The first call's result waits in a temporary of the function's
// block while the second call runs. Each statement has its own source line, as the compiler writes
// them.
inline void fibonacciFunction(assembly::Assembler &a) {
    using namespace assembly;
    a.owner(VarKind::Int, 0, 1);
    a.line(4);
    header(a, "fib", {intVar(0)}, 1);
    a.line(5).op(115, {intTemp(50), intVar(0), intConst(2)}).op(1, {intTemp(50), codePos("more")});
    a.op(28, {intVar(0)});
    a.line(6).label("more").op(91, {intTemp(51), intVar(0), intConst(1)});
    call(a, "fib", intTemp(52), {intTemp(51)});
    a.op(91, {intTemp(53), intVar(0), intConst(2)});
    call(a, "fib", intTemp(54), {intTemp(53)});
    a.op(81, {intTemp(55), intTemp(52), intTemp(54)}).op(23, {intTemp(55)});
}

inline int32_t intVarValue(const Machine &m, int k) {
    return m.cells[kIntVarBase + k].i;
}
inline float realVarValue(const Machine &m, int k) {
    return m.cells[kRealVarBase + k].f;
}
inline std::string strVarValue(const Machine &m, int k) {
    return text(m.cells[kStringVarBase + k]);
}

} // namespace vm::testing
