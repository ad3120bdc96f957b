// The text family: the print cursor, fonts, text drawing and the screen console that shows print
// and input on screen as well as in the transcript.
#pragma once

namespace vm {
struct Machine;
class FamilyHost;
} // namespace vm

namespace display {

void registerTextCommands(vm::Machine &m); // print cursor, font list, text font, text drawing and queries

// Needs the 2D drawing family installed before it.
void installText(vm::FamilyHost &host);

} // namespace display
