#include "sprites/sprites_family.h"

#include "display/display_device.h"
#include "sprites/pointer_sprites.h"
#include "sprites/sprite_scene.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace display {

void installSprites(vm::FamilyHost &host) {
    registerImageCommands(host.machine());
    registerSpriteCommands(host.machine());
    host.hooks().setUpDisplay.push_back([](vm::FamilyHost &h) {
        vm::Machine &m = h.machine();
        DisplayDevice *device = deviceOf(m);
        if (!device)
            return 0;
        // Files the images open are looked up in a standalone game's media first.
        attachSprites(
            m, *device, [&h](const std::string &name) { return h.mediaPath(name); }, h.settings().blitOverdrawFactor());
        // The pointer is drawn above every program sprite.
        attachPointer(m, *device);
        return 0;
    });
}

} // namespace display
