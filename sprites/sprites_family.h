// The images and sprites family, with the engine-drawn mouse pointer of a full-screen display.
#pragma once

namespace vm {
struct Machine;
class FamilyHost;
} // namespace vm

namespace display {

void registerImageCommands(vm::Machine &m);  // images: grab, load, save, paste, rotate, delete
void registerSpriteCommands(vm::Machine &m); // sprites: set-up, settings, paste, queries, collision

// Needs the 2D drawing family installed before it.
void installSprites(vm::FamilyHost &host);

} // namespace display
