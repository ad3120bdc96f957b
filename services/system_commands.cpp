// The small system commands: free memory, the Escape key and the desktop's own keys, the message
// shown when the program has ended, the quotations, and the reserved switches that do nothing.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/system_memory.h"
#include "services/services_families.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace services {
namespace {

struct SystemState {
    std::function<void(const std::string &caption, const std::string &text)> setExitMessage;
};

// 9053 result: bytes the system could still commit, at most the largest integer.
void freeMemory(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    result.i =
        static_cast<int32_t>(std::min<uint64_t>(platform::availableMemoryBytes(), std::numeric_limits<int32_t>::max()));
}

// 9601, 9602
template <bool kQuits> void escapeKey(vm::Machine &m) {
    m.escapeQuits = kQuits;
}

void holdSystemKeys(vm::Machine &m, bool held) {
    m.systemKeysEnabled = !held;
    if (m.platform)
        m.platform->holdSystemKeys(held);
}

// 9603, 9604
template <bool kHeld> void systemKeys(vm::Machine &m) {
    holdSystemKeys(m, kHeld);
}

// 9611 caption, text
void exitMessage(vm::Machine &m) {
    const std::string caption = vm::text(*m.pc[0].cell);
    const std::string text = vm::text(*m.pc[1].cell);
    m.pc += 2;
    if (SystemState *state = m.families.get<SystemState>(); state && state->setExitMessage)
        state->setExitMessage(caption, text);
}

// 9990 to 9995
void reservedSwitch(vm::Machine &) {}

constexpr const char *kQuotations[3][3] = {
    {"A program that has not been tested does not work.", "Premature optimisation is the root of all evil.",
     "First make it work, then make it fast."},
    {"There are two hard things: naming things, cache invalidation and off-by-one errors.", "It works on my machine.",
     "Any sufficiently old bug becomes a feature."},
    {"Weeks of coding can save you hours of planning.", "The last ten percent takes the other ninety.",
     "Game over? Insert another coin."},
};

// 9801, 9802, 9803: one of the command's quotations, chosen by the program's random numbers (the
// same generator and step as the random-number function).
template <int kCommand> void quotation(vm::Machine &m) {
    m.randomSeed = m.randomSeed * 214013u + 2531011u;
    const int pick = static_cast<int>((m.randomSeed >> 16) & 32767u) % 3;
    if (m.console)
        m.console->print(kQuotations[kCommand][pick], false, false, false);
    if (m.currentBitmap == 0 && m.autoRefresh)
        m.endSlice = true;
}

constexpr vm::CommandEntry kSystemCommands[] = {
    {9053, &freeMemory, "free memory of the system"},
    {9601, &escapeKey<false>, "the Escape key no longer ends the program"},
    {9602, &escapeKey<true>, "the Escape key ends the program"},
    {9603, &systemKeys<true>, "keep the desktop's own keys from the window"},
    {9604, &systemKeys<false>, "give the desktop its own keys again"},
    {9611, &exitMessage, "show a message when the program has ended"},
    {9990, &reservedSwitch, "reserved switch"},
    {9991, &reservedSwitch, "reserved switch"},
    {9992, &reservedSwitch, "reserved switch"},
    {9993, &reservedSwitch, "reserved switch"},
    {9994, &reservedSwitch, "reserved switch"},
    {9995, &reservedSwitch, "reserved switch"},
    {9801, &quotation<0>, "print a quotation"},
    {9802, &quotation<1>, "print a quotation"},
    {9803, &quotation<2>, "print a quotation"},
};

} // namespace

void installSystemCommands(vm::FamilyHost &host) {
    vm::Machine &m = host.machine();
    vm::registerCommands(m, kSystemCommands);
    SystemState &state = m.families.put(std::make_unique<SystemState>());
    state.setExitMessage = [&host](const std::string &caption, const std::string &text) {
        host.setExitMessage(caption, text);
    };
    // The desktop's keys are the desktop's again at every program start and end.
    m.runStartHooks.push_back([](vm::Machine &m) { holdSystemKeys(m, false); });
    host.hooks().releaseProgramResources.push_back([](vm::FamilyHost &h) { holdSystemKeys(h.machine(), false); });
}

} // namespace services
