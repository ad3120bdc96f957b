#include "draw2d/draw2d_family.h"

#include "display/display_device.h"
#include "draw2d/drawing.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace display {

void installDrawing(vm::FamilyHost &host) {
    registerBitmapCommands(host.machine());
    registerDrawCommands(host.machine());
    // Pictures are looked up in a standalone game's media first.
    host.hooks().setUpDisplay.push_back([](vm::FamilyHost &h) {
        if (DisplayDevice *device = deviceOf(h.machine()))
            attachDrawing(h.machine(), *device, [&h](const std::string &name) { return h.mediaPath(name); });
        return 0;
    });
}

} // namespace display
