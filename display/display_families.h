// The display family: the device, its modes, cards, window and refresh commands, and the device's
// place in the host's run (set-up at start-up, the frame steps, activation, release). Handlers find
// the device through deviceOf(m); without one they answer 0 and change nothing.
#pragma once

#include <vector>

#include "display/display_device.h"

namespace vm {
struct Machine;
class FamilyHost;
} // namespace vm

namespace display {

void registerRefreshCommands(vm::Machine &m); // refresh, manual and automatic refresh, frame rate, 3D queries
void registerModeCommands(vm::Machine &m);    // mode list and setting, screen queries, gamma
void registerCardCommands(vm::Machine &m);    // software 3D, card list and choice, T&L, video memory
void registerWindowCommands(vm::Machine &m);  // framed window, full screen, window layout and show state

// What the next display set-up offers; tests replace the machine's real adapters and modes.
struct DisplayOptions {
    bool want3d = true;             // offer a 3D device (false: a 2D-only adapter)
    std::vector<Adapter> adapters;  // replaces the real adapters when not empty
    std::vector<DisplayMode> modes; // replaces the offered modes when not empty
};
// The machine's display options, kept until the display is set up (made on first use).
DisplayOptions &displayOptions(vm::Machine &m);

void installDisplay(vm::FamilyHost &host);

} // namespace display
