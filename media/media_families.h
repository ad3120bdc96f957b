// The music and animation families: their commands, their state on the machine and their steps in
// the host's run.
#pragma once

namespace vm {
class FamilyHost;
}

namespace media {

// Music slots (modules, MIDI, audio files, CD tracks): bookkeeping per frame and on activation.
void installMusic(vm::FamilyHost &host);
// Animation slots: decoded videos copied into the back buffer or a bitmap every frame.
void installAnimations(vm::FamilyHost &host);

} // namespace media
