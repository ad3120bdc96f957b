// The input family: its commands, its state on the machine, and its steps in the host's run (creating
// input at start-up, the poll of every run-loop turn, the end of each frame, the releases).
#include <memory>

#include "input/input_families.h"
#include "input/input_state.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace display {

void installInput(vm::FamilyHost &host) {
    vm::Machine &machine = host.machine();
    registerKeyboardCommands(machine);
    registerMouseCommands(machine);
    registerJoystickCommands(machine);
    registerForceCommands(machine);

    InputState &state = machine.families.put(std::make_unique<InputState>());
    state.entryBuffer = &host.entryBuffer();
    state.pumpMessages = [&host] { host.pumpThrottled(); };
    state.anyClick = [&host] { return host.anyClick(); };
    state.framedWindow = [&host] { return host.framedWindow(); };
    machine.runStartHooks.push_back([](vm::Machine &m) {
        if (InputState *s = inputOf(m))
            resetInputForRun(*s);
    });

    vm::FamilyHooks &hooks = host.hooks();
    hooks.startInput.push_back([](vm::FamilyHost &h) {
        InputState &s = *inputOf(h.machine());
        s.platform = h.platform();
        if (!createInput(s, h.machine())) {
            h.machine().engineDetail = "Failed to create DirectInput Interface";
            return false;
        }
        return true;
    });
    hooks.pollInput.push_back([](vm::FamilyHost &h) { pollInput(*inputOf(h.machine()), h.machine()); });
    hooks.frameEnd.push_back([](vm::FamilyHost &h) { endInputFrame(*inputOf(h.machine())); });
    hooks.releaseProgramResources.push_back([](vm::FamilyHost &h) {
        releaseControlDevice(*inputOf(h.machine()));
        h.entryBuffer().clear();
    });
    hooks.releaseDevices.push_back([](vm::FamilyHost &h) {
        InputState &s = *inputOf(h.machine());
        releaseControlDevice(s);
        s.platform = nullptr;
    });
}

} // namespace display
