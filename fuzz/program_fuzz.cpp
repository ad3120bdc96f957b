// The program image loader and the interpreter: any file loads as a program or is refused, and a
// loaded program runs for a bounded number of instructions with the core instruction set (no
// command of a family that could touch files). Instructions are counted through a platform of its
// own, which holds a break key down once the budget is spent, so programs that never give the
// frame back end all the same.
// Links: zv_vm
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "vm/machine.h"

namespace {

constexpr uint64_t kInstructionBudget = 20000;
constexpr int kSlices = 50;

class CountingPlatform final : public platform::Platform {
  public:
    std::string backendName() const override { return "fuzz"; }
    bool headless() const override { return true; }
    uint32_t millis() override { return uint32_t(instructions_ / 10000); }
    void addInstructions(uint64_t count) override { instructions_ += count; }
    void waitUntil(uint32_t) override {}
    bool pollEvent(platform::Event &) override { return false; }
    bool keyDown(int scanCode) override { return scanCode == platform::kScanF12 && instructions_ > kInstructionBudget; }
    int mouseX() const override { return 0; }
    int mouseY() const override { return 0; }
    int mouseButtons() const override { return 0; }
    void postQuit() override { quit_ = true; }
    bool quitPosted() const override { return quit_; }
    bool setClipboardText(const std::string &) override { return true; }
    std::string clipboardText() override { return {}; }
    void present(const uint32_t *) override {}
    uint64_t framesPresented() const override { return 0; }
    bool messageBox(const std::string &, const std::string &, platform::MessageIcon) override { return false; }
    void setTitle(const std::string &) override {}

    bool spent() const { return instructions_ > kInstructionBudget; }

  private:
    uint64_t instructions_ = 0;
    bool quit_ = false;
};

class QuietConsole final : public vm::Console {
  public:
    void print(const std::string &, bool, bool, bool) override {}
    void erase(int, int) override {}
    int cursorX() const override { return x_; }
    void setCursorX(int x) override { x_ = x; }

  private:
    int x_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto machine = vm::createMachine();
    CountingPlatform platform;
    QuietConsole console;
    machine->platform = &platform;
    machine->console = &console;
    if (!vm::loadImage(*machine, data, size))
        return 0;
    vm::resetForRun(*machine);
    machine->sliceBudgetMs = 1; // slices of a few thousand instructions, so the budget is reached in steps
    for (int slice = 0; slice < kSlices && !machine->quitPosted && !platform.spent(); ++slice)
        vm::runSlice(*machine);
    vm::unloadProgram(*machine);
    return 0;
}
