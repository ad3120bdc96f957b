// The display device's place in the host's run: made at start-up from the settings and the machine's
// display options, its pre-frame and post-frame steps, activation and release.
#include <memory>

#include "display/display_device.h"
#include "display/display_families.h"
#include "display/start_screens.h"
#include "platform/platform.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace display {
namespace {

// The device is made when the display is set up: it needs the window and the settings.
int makeDevice(vm::FamilyHost &h) {
    vm::Machine &m = h.machine();
    const DisplayOptions &options = displayOptions(m);
    DisplayEnvironment env;
    env.platform = h.platform();
    env.windowMode = h.settings().windowMode;
    env.blitFlipMode = h.settings().blitFlipMode;
    env.traceMode = h.settings().traceMode;
    env.want3d = options.want3d;
    env.headless = !h.platform() || h.platform()->headless();
    env.adapters = options.adapters;
    env.modes = options.modes;
    env.readState = [&h](const std::string &key, const std::string &fallback) { return h.readState(key, fallback); };
    env.writeState = [&h](const std::string &key, const std::string &value) { h.writeState(key, value); };
    env.logEngineError = [&h](const std::string &text) { h.logEngineError(text); };
    env.pumpMessages = [&h](bool &clicked) { return pumpStartScreenMessages(h.platform(), clicked); };
    DisplayDevice &device = m.families.put(std::make_unique<DisplayDevice>(std::move(env)));
    device.machine = &m;
    return 0;
}

// Made after the other display families have attached to the device, so that its first frames
// already run their steps.
int createDevice(vm::FamilyHost &h) {
    DisplayDevice *device = deviceOf(h.machine());
    return device ? device->createAtStartUp() : 0;
}

} // namespace

DisplayOptions &displayOptions(vm::Machine &m) {
    if (DisplayOptions *options = m.families.get<DisplayOptions>())
        return *options;
    return m.families.put(std::make_unique<DisplayOptions>());
}

void installDisplay(vm::FamilyHost &host) {
    vm::Machine &machine = host.machine();
    registerRefreshCommands(machine);
    registerModeCommands(machine);
    registerCardCommands(machine);
    registerWindowCommands(machine);
    displayOptions(machine);
    // Drawing 3D after 2D is switched off at every program start.
    machine.runStartHooks.push_back([](vm::Machine &m) {
        if (DisplayDevice *d = deviceOf(m))
            d->draw3dAfter2d = false;
    });

    vm::FamilyHooks &hooks = host.hooks();
    hooks.setUpDisplay.push_back(&makeDevice);
    hooks.createDisplay.push_back(&createDevice);
    hooks.frameStart.push_back([](vm::FamilyHost &h) {
        if (DisplayDevice *d = deviceOf(h.machine()))
            d->preFrame(h.machine());
    });
    hooks.frameEnd.push_back([](vm::FamilyHost &h) {
        DisplayDevice *d = deviceOf(h.machine());
        if (!d)
            return;
        d->primaryShown = h.framesSeen();
        d->postFrame(h.machine());
        if (h.framesSeen())
            d->composeFrame(h.frameBuffer().data(), platform::kScreenWidth, platform::kScreenHeight);
    });
    hooks.windowChanged.push_back([](vm::FamilyHost &h) {
        DisplayDevice *d = deviceOf(h.machine());
        if (d && h.framesSeen()) {
            d->bringPrimaryUpToDate();
            d->composeFrame(h.frameBuffer().data(), platform::kScreenWidth, platform::kScreenHeight);
        }
    });
    hooks.activation.push_back([](vm::FamilyHost &h, bool active) {
        if (DisplayDevice *d = deviceOf(h.machine()))
            d->setActive(active);
    });
    hooks.releaseDevices.push_back([](vm::FamilyHost &h) {
        if (DisplayDevice *d = deviceOf(h.machine()))
            d->release();
    });
}

} // namespace display
