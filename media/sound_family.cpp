// The sound family's part in the host's run.
#include "media/sound_family.h"

#include "media/sound_state.h"
#include "platform/platform.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace media {
namespace {

engine::EngineOptions engineOptionsFor(vm::FamilyHost &host) {
    engine::EngineOptions options;
    platform::Platform *platform = host.platform();
    vm::Machine *machine = &host.machine();
    // A headless run is heard by nobody: it mixes by its own clock, the same bytes every time.
    options.speakers = platform && !platform->headless();
    options.captureFile = host.audioOutputFile();
    options.clockMs = [machine]() -> uint64_t { return machine->platform ? machine->platform->millis() : 0; };
    return options;
}

// Sounds that were playing stop being heard while the window is inactive, and all play on when it
// is active again (sounds the program paused too).
void activate(vm::Machine &m, bool active) {
    engine::AudioEngine *engine = soundEngineOf(m);
    if (!engine)
        return;
    for (SoundSlot &slot : soundStateOf(m).slots)
        if (slot.exists && slot.playing)
            engine->setPaused(slot.channel, !active);
}

} // namespace

void installSounds(vm::FamilyHost &host) {
    vm::Machine &machine = host.machine();
    registerSoundCommands(machine);
    registerSound3dCommands(machine);
    registerSoundQueries(machine);
    registerRecordingCommands(machine);
    soundStateOf(machine).mediaPath = [&host](const std::string &name) { return host.mediaPath(name); };

    vm::FamilyHooks &hooks = host.hooks();
    hooks.startSound.push_back([](vm::FamilyHost &h) { startSound(h.machine(), engineOptionsFor(h)); });
    hooks.setUpDisplay.push_back([](vm::FamilyHost &h) {
        resetSound3d(h.machine());
        return 0;
    });
    hooks.frameEnd.push_back([](vm::FamilyHost &h) {
        if (engine::AudioEngine *engine = soundEngineOf(h.machine()))
            engine->advance();
    });
    hooks.activation.push_back([](vm::FamilyHost &h, bool active) { activate(h.machine(), active); });
    hooks.releaseProgramResources.push_back([](vm::FamilyHost &h) { releaseSounds(h.machine()); });
    hooks.releaseDevices.push_back([](vm::FamilyHost &h) { stopSound(h.machine()); });
}

} // namespace media
