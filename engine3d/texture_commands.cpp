// Texture commands: textures from images and colours for whole objects and single limbs, the
// texture addressing and mipmaps of an object, and scrolling and scaling texture coordinates.
#include "display/display_device.h"
#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"

namespace engine3d {
namespace {

// Calls fn(limb) for limb 0 and up to the first limb that does not exist.
template <class Fn> void forExistingLimbs(ObjectRecord &o, Fn fn) {
    for (size_t limb = 0; limb < o.limbs.size() && o.limbs[limb].exists; ++limb)
        fn(int(limb));
}

// Gives a limb an image's texture (the reference of `texture` is the caller's to release).
void textureLimbFromImage(Scene &s, ObjectRecord &o, int limb, int32_t texture, int image, int32_t imageSlot) {
    s.setLimbTexture(o, limb, texture);
    o.limbs[size_t(limb)].textureImage = image;
    o.limbs[size_t(limb)].textureImageSlot = imageSlot;
}

// Gives a limb the cached texture of a colour, releasing the colour it had.
void colourLimb(Scene &s, ObjectRecord &o, int limb, uint32_t colour) {
    LimbRecord &l = o.limbs[size_t(limb)];
    s.textures.release(l.colourTexture);
    l.colourTexture = s.textures.fromColour(colour);
    s.setLimbTexture(o, limb, l.colourTexture);
}

// obj, image: every existing limb textured with the image (0: untextured).
void textureObject(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    int32_t imageSlot = 0;
    const int32_t texture = s->textureOfImage(op.integer(1), &imageSlot);
    if (texture < 0)
        return;
    forExistingLimbs(*o, [&](int limb) { textureLimbFromImage(*s, *o, limb, texture, op.integer(1), imageSlot); });
    s->textures.release(texture);
}

// obj, limb, image.
void textureLimb(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o || !existingLimb(*s, *o, op.integer(1)))
        return;
    int32_t imageSlot = 0;
    const int32_t texture = s->textureOfImage(op.integer(2), &imageSlot);
    if (texture < 0)
        return;
    textureLimbFromImage(*s, *o, op.integer(1), texture, op.integer(2), imageSlot);
    s->textures.release(texture);
}

// obj, colour.
void colourObject(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (o)
        forExistingLimbs(*o, [&](int limb) { colourLimb(*s, *o, limb, uint32_t(op.integer(1))); });
}

// obj, limb, colour.
void colourLimbCommand(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (o && existingLimb(*s, *o, op.integer(1)))
        colourLimb(*s, *o, op.integer(1), uint32_t(op.integer(2)));
}

// obj, mode (0 wrap, 1 mirror, 2 clamp), mipmap (1: mipmap chains for the limbs' textures).
void setObjectTexture(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (o)
        applyTextureMode(*s, *o, op.integer(1), op.integer(2));
}

// Moves (scroll) or multiplies (scale) the texture coordinates of one limb's meshes.
template <bool kScale> void changeCoordinates(Scene &s, ObjectRecord &o, int limb, float a, float b) {
    for (size_t k = 0; k < o.tree->meshes.size(); ++k) {
        if (o.tree->meshes[k].limb != limb)
            continue;
        Geometry &g = o.tree->geometryToChange(int(k));
        for (Vertex &v : g.vertices) {
            if (kScale) {
                v.u *= a;
                v.v *= b;
            } else {
                v.u += a;
                v.v += b;
            }
        }
    }
    s.sceneDirty = true;
}

// obj, du, dv (scroll) or su, sv (scale).
template <bool kScale> void objectCoordinates(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (o)
        forExistingLimbs(*o, [&](int limb) { changeCoordinates<kScale>(*s, *o, limb, op.real(1), op.real(2)); });
}

// obj, limb, du, dv (scroll) or su, sv (scale): other limb numbers are ignored.
template <bool kScale> void limbCoordinates(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    const int limb = op.integer(1);
    if (o && limb >= 0 && size_t(limb) < o->limbs.size() && o->limbs[size_t(limb)].exists)
        changeCoordinates<kScale>(*s, *o, limb, op.real(2), op.real(3));
}

constexpr vm::CommandEntry kTextureCommands[] = {
    {7035, &textureObject, "texture an object with an image"},
    {7012, &textureLimb, "texture a limb with an image"},
    {7038, &colourObject, "colour an object"},
    {7018, &colourLimbCommand, "colour a limb"},
    {7075, &setObjectTexture, "set an object's texture addressing and mipmaps"},
    {7201, &objectCoordinates<false>, "scroll an object's texture"},
    {7203, &objectCoordinates<true>, "scale an object's texture"},
    {7202, &limbCoordinates<false>, "scroll a limb's texture"},
    {7204, &limbCoordinates<true>, "scale a limb's texture"},
};

} // namespace

void registerTextureCommands(vm::Machine &m) {
    vm::registerCommands(m, kTextureCommands);
}

} // namespace engine3d
