// `zorvane build`: the command-line face of the game builder (builder/game_builder.h).
#pragma once

namespace app {

// Parses the mode's arguments, builds the game with progress on stdout, and returns the exit code:
// 0 built, 1 the build failed (nothing written), 2 a usage error.
int buildMode(int argc, char **argv);

} // namespace app
