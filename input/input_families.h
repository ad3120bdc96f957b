// The input devices' command families; each registers its table on a machine.
#pragma once

namespace vm {
struct Machine;
class FamilyHost;
} // namespace vm

namespace display {

void registerKeyboardCommands(vm::Machine &m); // key queries, scan code, typed characters, the entry buffer, key waits
void registerMouseCommands(vm::Machine &m);    // position, movement, wheel, buttons, pointer, mouse wait
void registerJoystickCommands(vm::Machine &m); // joystick queries, the controller list and the control device
void registerForceCommands(vm::Machine &m);    // force-feedback effects of the control device

// Registers the input commands and keeps the machine's input state (input/input_family.cpp).
void installInput(vm::FamilyHost &host);

} // namespace display
