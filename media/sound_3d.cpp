// 3D sounds, the listener, the distance scale and the reverb environment.
#include <cmath>

#include "media/sound_state.h"
#include "vm/machine.h"

namespace media {
namespace {

// The engine's roll-off for positioned sounds from start-up on: world units are small, so a sound
// fades gently with distance (a third of its level 1000 units away at distance scale 1).
constexpr float kStartRolloff = 0.002f;
// Degrees to radians as the listener's rotation has always converted them (not exactly pi / 180).
constexpr float kDegreesToRadians = 0.017444445f;

// The classic environment presets' mix volume, decay time and damping, in their published order.
struct Environment {
    float volume, decay, damping;
};
constexpr Environment kEnvironments[] = {
    {0.5f, 1.493f, 0.5f},      {0.25f, 0.1f, 0.0f},      {0.417f, 0.4f, 0.666f},  {0.653f, 1.499f, 0.166f},
    {0.208f, 0.478f, 0.0f},    {0.5f, 2.309f, 0.888f},   {0.403f, 4.279f, 0.5f},  {0.5f, 3.961f, 0.5f},
    {0.5f, 2.886f, 1.304f},    {0.361f, 7.284f, 0.332f}, {0.5f, 10.0f, 0.3f},     {0.153f, 0.259f, 2.0f},
    {0.361f, 1.493f, 0.0f},    {0.444f, 2.697f, 0.638f}, {0.25f, 1.752f, 0.776f}, {0.111f, 3.145f, 0.472f},
    {0.111f, 2.767f, 0.224f},  {0.194f, 7.841f, 0.472f}, {1.0f, 1.499f, 0.5f},    {0.097f, 2.767f, 0.224f},
    {0.208f, 1.652f, 1.5f},    {0.652f, 2.886f, 0.25f},  {1.0f, 1.499f, 0.0f},    {0.875f, 8.392f, 1.388f},
    {0.139f, 17.234f, 0.666f}, {0.486f, 7.563f, 0.806f},
};

engine::Vec3 rotateX(engine::Vec3 v, float a) {
    return {v.x, v.y * std::cos(a) - v.z * std::sin(a), v.y * std::sin(a) + v.z * std::cos(a)};
}
engine::Vec3 rotateY(engine::Vec3 v, float a) {
    return {v.x * std::cos(a) + v.z * std::sin(a), v.y, -v.x * std::sin(a) + v.z * std::cos(a)};
}
engine::Vec3 rotateZ(engine::Vec3 v, float a) {
    return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a), v.z};
}

// About X, then Y, then Z, as the world's objects turn.
engine::Vec3 rotate(engine::Vec3 v, engine::Vec3 angles) {
    return rotateZ(rotateY(rotateX(v, angles.x * kDegreesToRadians), angles.y * kDegreesToRadians),
                   angles.z * kDegreesToRadians);
}

engine::Vec3 realOperands(const vm::Machine &m, int first) {
    return {m.pc[first].cell->f, m.pc[first + 1].cell->f, m.pc[first + 2].cell->f};
}

void updateListener(vm::Machine &m) {
    const Listener &l = soundStateOf(m).listener;
    if (engine::AudioEngine *engine = soundEngineOf(m))
        engine->setListener(l.position, l.forward, l.up);
}

// 3012 n, x, y, z
void positionSound(vm::Machine &m) {
    const int n = m.pc[0].cell->i;
    const engine::Vec3 position = realOperands(m, 1);
    m.pc += 4;
    if (SoundSlot *slot = soundForCommand(m, n)) {
        slot->position = position;
        if (slot->is3d)
            soundEngineOf(m)->setPosition(slot->channel, position);
    }
}

// 3013 x, y, z
void positionListener(vm::Machine &m) {
    soundStateOf(m).listener.position = realOperands(m, 0);
    m.pc += 3;
    updateListener(m);
}

// 3014 x, y, z angles in degrees
void rotateListener(vm::Machine &m) {
    Listener &l = soundStateOf(m).listener;
    l.angles = realOperands(m, 0);
    m.pc += 3;
    l.forward = rotate({0, 0, 1}, l.angles);
    l.up = rotate({0, 1, 0}, l.angles);
    updateListener(m);
}

// 3015 scale
void scaleListener(vm::Machine &m) {
    const float scale = m.pc[0].cell->f;
    m.pc += 1;
    if (engine::AudioEngine *engine = soundEngineOf(m))
        engine->setDistanceScale(scale / 100.0f);
}

// 3031 environment: 1..26 a preset, anything else turns reverb off.
void setSoundEnvironment(vm::Machine &m) {
    const int environment = m.pc[0].cell->i;
    m.pc += 1;
    engine::AudioEngine *engine = soundEngineOf(m);
    if (!engine)
        return;
    if (environment >= 1 && environment <= static_cast<int>(std::size(kEnvironments))) {
        const Environment &e = kEnvironments[environment - 1];
        engine->setReverb(environment - 1, e.volume, e.decay, e.damping);
    } else {
        engine->setReverb(0, 0, 0, 0);
    }
}

constexpr vm::CommandEntry kSound3dCommands[] = {
    {3012, &positionSound, "place a 3D sound"},
    {3013, &positionListener, "place the listener"},
    {3014, &rotateListener, "turn the listener, angles in degrees"},
    {3015, &scaleListener, "set how many world units make the engine's distance unit (100 = 1)"},
    {3031, &setSoundEnvironment, "choose a reverb environment, 1 to 26, or none"},
};

} // namespace

void resetSound3d(vm::Machine &m) {
    engine::AudioEngine *engine = soundEngineOf(m);
    soundStateOf(m).listener = Listener{};
    if (!engine)
        return;
    engine->setRolloff(kStartRolloff);
    updateListener(m);
    engine->setReverb(0, 0, 0, 0);
}

void registerSound3dCommands(vm::Machine &m) {
    vm::registerCommands(m, kSound3dCommands);
}

} // namespace media
