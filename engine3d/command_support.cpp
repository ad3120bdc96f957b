#include "engine3d/command_support.h"

namespace engine3d {

ObjectRecord *existingObject(Scene &s, int number, int32_t *slot) {
    if (!Scene::validObject(number)) {
        vm::raise(s.machine, kBadObject);
        return nullptr;
    }
    const int32_t found = s.objectSlot(number);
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
    if (!(degrees >= 0.0f && degrees <= 360.0f)) {
        vm::raise(s.machine, kBadAngle);
        return false;
    }
    wrapped = wrapDegrees(degrees);
    return true;
}

} // namespace engine3d
