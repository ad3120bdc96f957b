// What the program can ask about its sounds and the listener.
#include "media/sound_state.h"
#include "vm/machine.h"

namespace media {
namespace {

// 3051 result, n: 1 when the sound exists and sound is available.
void soundExists(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const int n = m.pc[1].cell->i;
    m.pc += 2;
    // The result is cleared before any check, so every failure path answers 0.
    result.i = 0;
    // A bad number raises an error even without an engine, but a missing sound only answers 0 and
    // raises nothing.
    if (n < kFirstSound || n > kLastSound) {
        vm::raise(m, kSoundNumberInvalid);
        return;
    }
    result.i = soundEngineOf(m) && soundStateOf(m).slots[n].exists ? 1 : 0;
}

// 3052 result, n: a sound that has ended by itself no longer plays.
void soundPlaying(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const int n = m.pc[1].cell->i;
    m.pc += 2;
    result.i = 0;
    if (SoundSlot *slot = soundForCommand(m, n)) {
        // The flag is refreshed on demand: once the engine reports the channel idle, playing is
        // cleared in the slot itself, so later queries and commands see it stopped too.
        if (slot->playing && !soundEngineOf(m)->isPlaying(slot->channel))
            slot->playing = false;
        result.i = slot->playing ? 1 : 0;
    }
}

// Read is a lambda passed as a template argument, so each table row gets its own function; it
// answers 0 whenever soundForCommand refuses the number.
template <auto Read> void integerQuery(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const int n = m.pc[1].cell->i;
    m.pc += 2;
    result.i = 0;
    if (SoundSlot *slot = soundForCommand(m, n))
        result.i = Read(*slot);
}

template <float engine::Vec3::*Axis> void soundPositionQuery(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const int n = m.pc[1].cell->i;
    m.pc += 2;
    result.f = 0;
    if (SoundSlot *slot = soundForCommand(m, n))
        result.f = slot->position.*Axis;
}

// Listener values come from the stored state, so they answer without an engine and never raise an
// error. (listener.*Vector).*Axis picks one component, e.g. the y of the angles, in degrees as
// given, for 3066.
template <engine::Vec3 Listener::*Vector, float engine::Vec3::*Axis> void listenerQuery(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    result.f = soundStateOf(m).listener.*Vector.*Axis;
}

constexpr vm::CommandEntry kSoundQueries[] = {
    {3051, &soundExists, "1 when the sound exists"},
    {3052, &soundPlaying, "1 while the sound plays"},
    {3053, &integerQuery<[](const SoundSlot &s) { return s.paused ? 1 : 0; }>, "1 while the sound is paused"},
    {3054, &integerQuery<[](const SoundSlot &s) { return s.looping ? 1 : 0; }>, "1 when the sound loops"},
    {3055, &integerQuery<[](const SoundSlot &s) { return s.volume; }>, "the volume last set, 0 to 100"},
    {3056, &integerQuery<[](const SoundSlot &s) { return s.frequency; }>, "the playback rate in Hz"},
    {3057, &integerQuery<[](const SoundSlot &s) { return s.pan; }>, "the pan last set"},
    {3058, &integerQuery<[](const SoundSlot &s) { return s.is3d ? 1 : 0; }>, "1 for a 3D sound"},
    {3059, &soundPositionQuery<&engine::Vec3::x>, "a 3D sound's x position"},
    {3060, &soundPositionQuery<&engine::Vec3::y>, "a 3D sound's y position"},
    {3061, &soundPositionQuery<&engine::Vec3::z>, "a 3D sound's z position"},
    {3062, &listenerQuery<&Listener::position, &engine::Vec3::x>, "the listener's x position"},
    {3063, &listenerQuery<&Listener::position, &engine::Vec3::y>, "the listener's y position"},
    {3064, &listenerQuery<&Listener::position, &engine::Vec3::z>, "the listener's z position"},
    {3065, &listenerQuery<&Listener::angles, &engine::Vec3::x>, "the listener's x angle"},
    {3066, &listenerQuery<&Listener::angles, &engine::Vec3::y>, "the listener's y angle"},
    {3067, &listenerQuery<&Listener::angles, &engine::Vec3::z>, "the listener's z angle"},
};

} // namespace

void registerSoundQueries(vm::Machine &m) {
    vm::registerCommands(m, kSoundQueries);
}

} // namespace media
