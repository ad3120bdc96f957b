/*
 * Backs the checks and settings that 3D command handlers share. Each check tests range before
 * existence, raises its own machine error on failure and returns null or false, so a handler can
 * simply return. The two appliers copy command operands into a render item or texture records.
 */
#include "engine3d/command_support.h"

namespace engine3d {

ObjectRecord *existingObject(Scene &s, int number, int32_t *slot) {
    if (!Scene::validObject(number)) {
        vm::raise(s.machine, kBadObject);
        return nullptr;
    }
    const int32_t found = s.objectSlot(number);
    // A slot of 0 or less means the number maps to nothing. A slot the table no longer marks used
    // is treated the same way, so a stale mapping never yields a record.
    if (found <= 0 || !s.objects.isUsed(found)) {
        vm::raise(s.machine, kNoObject);
        return nullptr;
    }
    if (slot)
        *slot = found;
    return &s.object(found);
}

bool freeObjectNumber(Scene &s, int number) {
    if (!Scene::validObject(number)) {
        vm::raise(s.machine, kBadObject);
        return false;
    }
    if (s.objectSlot(number) > 0) {
        vm::raise(s.machine, kObjectExists);
        return false;
    }
    return true;
}

MeshRecord *existingMesh(Scene &s, int number) {
    if (!Scene::validMesh(number)) {
        vm::raise(s.machine, kBadMesh);
        return nullptr;
    }
    const int32_t slot = s.meshSlot(number);
    if (slot <= 0 || !s.meshes.isUsed(slot)) {
        vm::raise(s.machine, kNoMesh);
        return nullptr;
    }
    return &s.meshes[slot];
}

bool existingLimb(Scene &s, const ObjectRecord &o, int limb) {
    // The negative test comes first, so the size_t cast can never turn -1 into a huge index.
    if (limb < 0 || size_t(limb) >= o.limbs.size()) {
        vm::raise(s.machine, kBadLimb);
        return false;
    }
    if (!o.limbs[size_t(limb)].exists) {
        vm::raise(s.machine, kNoLimb);
        return false;
    }
    return true;
}

bool checkedAngle(Scene &s, float degrees, float &wrapped) {
    // Written as a negated range so that NaN, which fails every comparison, also raises 7019.
    if (!(degrees >= 0.0f && degrees <= 360.0f)) {
        vm::raise(s.machine, kBadAngle);
        return false;
    }
    wrapped = wrapDegrees(degrees);
    return true;
}

void applyDrawingSwitches(display::RenderItem &r, const Operands &op, int switches) {
    // The polarities differ by switch. For fill, transparency and light, a 1 means solid, no
    // colour keying and lit. Culling is on only for exactly 1. Fog and ambient are on for any
    // nonzero value. Switches past the count keep their old values.
    r.wireframe = op.integer(1) != 1;
    r.colourKeyTransparency = op.integer(2) != 1;
    r.backFaceCulling = op.integer(3) == 1;
    if (switches >= 4)
        r.textureFiltering = op.integer(4) == 1;
    if (switches >= 5)
        r.unlit = op.integer(5) != 1;
    if (switches >= 6)
        r.fog = op.integer(6) != 0;
    if (switches >= 7)
        r.ambient = op.integer(7) != 0;
}

void applyTextureMode(Scene &s, ObjectRecord &o, int mode, int mipmap) {
    const display::DeviceCaps &caps = s.caps();
    display::RenderItem &r = s.itemOf(o);
    // An unsupported mode leaves the addressing untouched; mode 1 on a device with mirroring
    // stores 2.
    if ((mode == 0 && caps.addressWrap) || (mode == 1 && caps.addressMirror) || (mode == 2 && caps.addressClamp))
        r.textureAddressing = mode + 1;
    if (mipmap == 1 && caps.mipmapping)
        for (const MeshNode &mesh : o.tree->meshes)
            if (s.textures.isUsed(mesh.texture))
                s.textures[mesh.texture].mipmaps = true;
    s.sceneDirty = true;
}

} // namespace engine3d
