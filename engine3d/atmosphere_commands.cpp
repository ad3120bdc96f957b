// Fog, ambient light and the backdrop: the settings the whole scene is drawn with.
#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"

namespace engine3d {
namespace {

constexpr int kBadValue = 110;
constexpr int kNoFog = 7901;
constexpr int kBadAmbient = 7911;

// True when the device draws fog; 7901 otherwise.
bool fogAvailable(Scene &s) {
    // Every fog command checks this first; without device fog it raises kNoFog and changes
    // nothing.
    if (s.caps().fogAvailable)
        return true;
    vm::raise(s.machine, kNoFog);
    return false;
}

template <bool kOn> void fogSwitch(vm::Machine &m) {
    Scene *s = sceneOf(m);
    if (s && fogAvailable(*s)) {
        s->fog.on = kOn;
        // As with every setting in this file, sceneDirty is set after the change.
        s->sceneDirty = true;
    }
}

void fogDistance(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (s && fogAvailable(*s)) {
        s->fog.distance = op.real(0);
        s->sceneDirty = true;
    }
}

void fogColour(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (s && fogAvailable(*s)) {
        // Only the low 24 bits are kept: 0x12345678 becomes 0x345678.
        s->fog.colour = uint32_t(op.integer(0)) & 0xFFFFFF;
        s->sceneDirty = true;
    }
}

// percent: the share of ambient light in the standard material.
void setAmbientLight(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    // Only 0 to 100 is accepted; 50 gives a level of 0.5.
    if (op.integer(0) < 0 || op.integer(0) > 100) {
        vm::raise(m, kBadAmbient);
        return;
    }
    s->materials.ambientLevel = float(op.integer(0)) / 100.0f;
    s->sceneDirty = true;
}

void colourAmbientLight(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    // Negative values are rejected before masking, so a colour with the top bit set cannot be
    // given.
    if (op.integer(0) < 0) {
        vm::raise(m, kBadValue);
        return;
    }
    s->ambientColour = uint32_t(op.integer(0)) & 0xFFFFFF;
    s->sceneDirty = true;
}

void backdropOnCommand(vm::Machine &m) {
    if (Scene *s = sceneOf(m))
        backdropOn(*s);
}

void backdropOff(vm::Machine &m) {
    if (Scene *s = sceneOf(m)) {
        s->backdrop.active = false;
        // Clearing automatic keeps the first object of a run from switching the backdrop back on.
        s->backdrop.automatic = false;
        s->sceneDirty = true;
    }
}

// image (0: untextured). Nothing happens before the backdrop is made.
void textureBackdrop(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    // Nothing is kept for later: before the backdrop is made the command has no effect.
    if (!s || !s->backdrop.geometry)
        return;
    const int32_t texture = s->textureOfImage(op.integer(0));
    // A negative slot means the image gave no texture, and the old texture stays.
    if (texture >= 0)
        setBackdropTexture(*s, texture);
}

void colourBackdrop(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    // The colour texture's reference passes to setBackdropTexture, which releases the old one.
    if (s && s->backdrop.geometry)
        setBackdropTexture(*s, s->textures.fromColour(uint32_t(op.integer(0)) & 0xFFFFFF));
}

// u, v in percent of the texture.
void scrollBackdropCommand(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    // Percent to texture units: 50 shifts every tile by half the texture.
    if (s && s->backdrop.geometry)
        scrollBackdrop(*s, op.real(0) / 100.0f, op.real(1) / 100.0f);
}

constexpr vm::CommandEntry kAtmosphereCommands[] = {
    {7901, &fogSwitch<true>, "switch fog on"},
    {7902, &fogSwitch<false>, "switch fog off"},
    {7903, &fogDistance, "set the distance of full fog"},
    {7904, &fogColour, "set the fog colour"},
    {7911, &setAmbientLight, "set the ambient light level"},
    {7912, &colourAmbientLight, "set the ambient light colour"},
    {7921, &backdropOnCommand, "draw the backdrop behind the scene"},
    {7922, &backdropOff, "stop drawing the backdrop"},
    {7923, &textureBackdrop, "texture the backdrop with an image"},
    {7924, &colourBackdrop, "colour the backdrop"},
    {7925, &scrollBackdropCommand, "scroll the backdrop's texture"},
};

} // namespace

void registerAtmosphereCommands(vm::Machine &m) {
    vm::registerCommands(m, kAtmosphereCommands);
}

} // namespace engine3d
