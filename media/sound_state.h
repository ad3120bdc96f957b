// The sound slots, the listener and the recording, kept on the machine; and the engine they play
// through, which the machine holds as its media::StreamPlayer so music and video share it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/engine/audio_engine.h"

namespace platform {
class AudioCapture;
}

namespace vm {
struct Machine;
}

namespace media {

constexpr int kFirstSound = 1;
constexpr int kLastSound = 1025;
constexpr int kSoundSlots = 1030;

struct SoundSlot {
    engine::SampleRef sample;
    bool owner = false;
    int channel = -1;
    bool exists = false;
    bool is3d = false;
    bool priority = false;
    int frequency = engine::kMixRate;
    int engineVolume = 255;
    bool playing = false, paused = false, looping = false;
    int volume = 100;
    int pan = 0;
    int loopStart = 0, loopEnd = 0;
    engine::Vec3 position;
};

struct Listener {
    engine::Vec3 position, angles;
    engine::Vec3 forward{0, 0, 1}, up{0, 1, 0};
};

struct SoundState {
    std::array<SoundSlot, kSoundSlots> slots;
    Listener listener;
    int recordingSlot = 0;
    std::unique_ptr<platform::AudioCapture> capture;
    size_t recordingCapacity = 0; // samples the recording holds when full
    // The file to open for a name the program gives (a standalone game's packed media).
    std::function<std::string(const std::string &)> mediaPath;
    ~SoundState();
};

SoundState &soundStateOf(vm::Machine &m);
// The machine's engine, nullptr while sound is not available.
engine::AudioEngine *soundEngineOf(vm::Machine &m);

// The slot's sound goes: its channel stops, and its sample is passed to a clone that shares it or
// freed. The slot is empty afterwards.
void deleteSound(vm::Machine &m, SoundSlot &slot);
// Slot fields as after a load, for a new sample.
void takeNewSample(SoundSlot &slot, engine::SampleRef sample, bool owner);

// Starts the engine and puts it on the machine; resets the 3D state.
void startSound(vm::Machine &m, const engine::EngineOptions &options);
// Stops the recording and deletes every sound.
void releaseSounds(vm::Machine &m);
// Deletes every sound and closes the engine, writing the capture file.
void stopSound(vm::Machine &m);
void resetSound3d(vm::Machine &m);

// The numbered errors of the sound commands.
constexpr int kSoundNumberInvalid = 3001;
constexpr int kSoundLoadFailed = 3002;
constexpr int kSoundSlotInUse = 3003;
constexpr int kSoundMissing = 3004;
constexpr int kSoundVolumeInvalid = 3005;
constexpr int kSoundSpeedInvalid = 3006;
constexpr int kSoundPanInvalid = 3007;
constexpr int kSoundSaveFailed = 3008;
constexpr int kSoundCloneFailed = 3021;
constexpr int kSoundCloneSourceMissing = 3022;
constexpr int kSoundCloneSameNumber = 3023;
constexpr int kSoundNotAvailable = 3201;

// The engine's volume 0..255 for a volume 0..100: trunc(volume x 2.55) in single precision, as
// the scale always was (so 100 gives 255, where double precision would give 254).
int engineVolumeOf(int volume);
// The engine's pan 0..255 (128 centred) for a pan -10000..10000: trunc(pan / 40) + 128, at most
// 255, and 0 below -128.
int enginePanOf(int pan);

// The slot numbered `n` for a command: raises 3001 when n is out of range, and 3004 (only while
// sound is available) when the slot holds no sound; nullptr then, and whenever sound is not
// available, so the command does nothing.
SoundSlot *soundForCommand(vm::Machine &m, int n);

// A finished recording given to its slot: the quiet lead-in dropped; nothing when all of it is quiet.
void keepRecording(vm::Machine &m, SoundSlot &slot, const std::vector<int16_t> &recorded);

void registerSoundCommands(vm::Machine &m);
void registerSound3dCommands(vm::Machine &m);
void registerSoundQueries(vm::Machine &m);
void registerRecordingCommands(vm::Machine &m);

} // namespace media
