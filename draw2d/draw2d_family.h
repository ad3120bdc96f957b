// The 2D drawing family: bitmaps, the drawing commands and the draw queue that runs them each frame.
#pragma once

namespace vm {
struct Machine;
class FamilyHost;
} // namespace vm

namespace display {

void registerBitmapCommands(vm::Machine &m); // bitmaps: load, save, create, copy, effects, queries
void registerDrawCommands(vm::Machine &m);   // clear, colours, dot, box, line, circle, ellipse, point

void installDrawing(vm::FamilyHost &host);

} // namespace display
