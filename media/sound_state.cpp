/*
 * Keeps the sound slots and the engine on the machine's families. The SoundState is created on
 * first request, and the engine is found as the family stored under StreamPlayer. deleteSound and
 * takeNewSample empty and fill slots, handing sample ownership to a sharing slot when one exists.
 * stopSound releases every slot before finishing and dropping the engine, so channels are stopped
 * while the engine still exists.
 */
#include "media/sound_state.h"

#include <cstdio>

#include "platform/audio_capture.h"
#include "vm/machine.h"

namespace media {

SoundState::~SoundState() = default;

SoundState &soundStateOf(vm::Machine &m) {
    // The state is made lazily, the first time any code asks for it.
    if (SoundState *s = m.families.get<SoundState>())
        return *s;
    return m.families.put(std::make_unique<SoundState>());
}

engine::AudioEngine *soundEngineOf(vm::Machine &m) {
    // Null both when no StreamPlayer is stored and when the stored player is not an AudioEngine.
    return dynamic_cast<engine::AudioEngine *>(m.families.get<StreamPlayer>());
}

void deleteSound(vm::Machine &m, SoundSlot &slot) {
    if (engine::AudioEngine *engine = soundEngineOf(m))
        engine->stop(slot.channel);
    // Samples are shared by reference, so the data goes when its last slot does; ownership only
    // moves on so that the remaining sharer frees it as the owner would.
    if (slot.owner && slot.sample) {
        // Ownership passes to the first other slot found holding the same sample, and only to that
        // one.
        for (SoundSlot &other : soundStateOf(m).slots) {
            if (&other != &slot && other.sample == slot.sample) {
                other.owner = true;
                break;
            }
        }
    }
    // Resetting to defaults leaves channel -1 and exists false.
    slot = SoundSlot{};
}

void takeNewSample(SoundSlot &slot, engine::SampleRef sample, bool owner) {
    // Clearing first means no loop points, volume or pan from the slot's previous sound survive;
    // the frequency then starts at the sample's own rate.
    slot = SoundSlot{};
    slot.frequency = sample->data().rate;
    slot.sample = std::move(sample);
    slot.owner = owner;
    slot.exists = true;
}

void startSound(vm::Machine &m, const engine::EngineOptions &options) {
    engine::EngineOptions withNotices = options;
    // Each engine notice becomes one line on standard error.
    withNotices.notify = [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    std::unique_ptr<engine::AudioEngine> engine = engine::AudioEngine::start(withNotices);
    if (engine)
        m.families.put<StreamPlayer>(std::move(engine));
    // The 3D state is reset whether or not the engine started.
    resetSound3d(m);
}

void releaseSounds(vm::Machine &m) {
    SoundState &state = soundStateOf(m);
    state.capture.reset();
    state.recordingSlot = 0;
    for (SoundSlot &slot : state.slots)
        deleteSound(m, slot);
}

void stopSound(vm::Machine &m) {
    // Slots are released first so deleteSound can still find the engine and stop their channels.
    releaseSounds(m);
    if (engine::AudioEngine *engine = soundEngineOf(m)) {
        std::string error;
        if (!engine->finish(error))
            std::fprintf(stderr, "zorvane: %s\n", error.c_str());
        // The engine is dropped even when finish reports an error.
        m.families.drop<StreamPlayer>();
    }
}

} // namespace media
