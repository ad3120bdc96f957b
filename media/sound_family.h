// The sound family: numbered sound slots played through the audio engine, 3D sounds around a
// listener, recording and saving.
#pragma once

namespace vm {
class FamilyHost;
}

namespace media {

// Registers the sound commands, keeps the slots on the machine, starts the engine with the host's
// sound start-up (putting it on the machine as the media::StreamPlayer), mixes it along the run's
// clock every frame, and closes it with the devices.
void installSounds(vm::FamilyHost &host);

} // namespace media
