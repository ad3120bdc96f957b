// What every 3D command handler shares: reading operands, the error codes, and the checks of
// object, mesh and limb numbers in the order the system makes them (range, then existence).
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/scene.h"
#include "vm/machine.h"

namespace engine3d {

enum Error {
    kNoMemory = 101,
    kBadImage = 501,
    kNoImage = 502,
    kFileMissing = 105,
    kBadMesh = 7001,
    kMeshLoadFailed = 7002,
    kNoMesh = 7003,
    kBadObject = 7006,
    kObjectExists = 7007,
    kNoObject = 7008,
    kObjectLoadFailed = 7018,
    kBadAngle = 7019,
    kBadLimb = 7021,
    kBadNewLimb = 7022,
    kNoLimb = 7023,
    kLimbExists = 7024,
    kLinkFailed = 7025,
    kPreviousLimbMissing = 7026,
    kAlreadyLinked = 7027,
    kMeshConversionFailed = 7028,
    kFileTypeNotSupported = 7101,
    kNoAnimation = 7601,
    kBadFrame = 7602,
    kBadSpeed = 7603,
    kBadInterpolation = 7604,
    kAnimationReadFailed = 7605,
    kAppendFrameTooLow = 7606,
};

// The operands of one command. The program counter moves past them at once, so every way out of
// a handler leaves it right.
class Operands {
  public:
    Operands(vm::Machine &m, int count) : machine(m), first_(m.pc) { m.pc += count; }
    int32_t integer(int k) const { return first_[k].cell->i; }
    float real(int k) const { return first_[k].cell->f; }
    std::string text(int k) const { return vm::text(*first_[k].cell); }
    vm::Cell &result() const { return *first_[0].cell; }

    vm::Machine &machine;

  private:
    const vm::Op *first_;
};

// The object of a number, after 7006 (out of range) or 7008 (no such object): nullptr.
ObjectRecord *existingObject(Scene &s, int number, int32_t *slot = nullptr);
// True when the number is in range (7006) and free (7007).
bool freeObjectNumber(Scene &s, int number);
// The mesh of a number, after 7001 or 7003: nullptr.
MeshRecord *existingMesh(Scene &s, int number);
// True when the limb is in the limb array (7021) and exists (7023).
bool existingLimb(Scene &s, const ObjectRecord &o, int limb);
// The angle of a rotate command: 7019 unless it lies in 0..360, then wrapped.
bool checkedAngle(Scene &s, float degrees, float &wrapped);

// The switches of set object from operand 1 on: fill, transparency, cull, then as many of filter,
// light, fog and ambient as `switches` counts beyond three.
void applyDrawingSwitches(display::RenderItem &r, const Operands &op, int switches);
// Texture addressing (0 wrap, 1 mirror, 2 clamp, where the device offers it) and, with mipmap 1,
// mipmap chains for the object's textures.
void applyTextureMode(Scene &s, ObjectRecord &o, int mode, int mipmap);

} // namespace engine3d
