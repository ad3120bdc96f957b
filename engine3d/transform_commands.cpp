// Transform commands: position, Euler rotation in either order, turns about the object's own axes
// (free orientation), scale, pointing, moving forward, fixing the pivot, glue, and the position,
// angle and screen queries.
#include <cmath>

#include "display/display_device.h"
#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"
#include "engine3d/render_pass.h"

namespace engine3d {
namespace {

// The side tests of the screen queries start nearer than the render pass's.
constexpr float kScreenSideDepth = 20.0f;

// Positions live on the scene's render item for the object, while angles, scale and orientation
// live on the ObjectRecord itself.
display::RenderItem &itemOf(Scene &s, ObjectRecord &o) {
    return s.itemOf(o);
}

// Euler angles set directly: the free orientation is dropped.
void setAngles(Scene &s, ObjectRecord &o, const Vec3 &degrees) {
    o.angles = degrees;
    // freeOrientation 0 makes the Euler angles the source again; turnObject then rebuilds the
    // matrix from the rotation the object shows before its next turn.
    o.freeOrientation = 0;
    o.orientation = Matrix::identity();
    // Every command here that changes an object calls rebuildRoot last, after all its fields are
    // set.
    s.rebuildRoot(o);
}

// obj, x, y, z.
void positionObject(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    // With no scene or no such object the command does nothing; the same guard opens every command
    // below.
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    display::RenderItem &r = itemOf(*s, *o);
    r.positionX = op.real(1);
    r.positionY = op.real(2);
    r.positionZ = op.real(3);
    s->rebuildRoot(*o);
}

// obj, ax, ay, az (degrees, each 0 to 360).
void rotateObject(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    Vec3 a;
    // The && chain stops at the first angle checkedAngle rejects, and then setAngles never runs,
    // so the object keeps all three old angles.
    if (o && checkedAngle(*s, op.real(1), a.x) && checkedAngle(*s, op.real(2), a.y) &&
        checkedAngle(*s, op.real(3), a.z))
        setAngles(*s, *o, a);
}

// obj, a: one Euler angle.
template <int kAxis> void rotateAxis(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    float angle = 0;
    if (!o || !checkedAngle(*s, op.real(1), angle))
        return;
    // Only the chosen component changes: angles (10, 20, 30) with rotateAxis<1> and 45 become (10,
    // 45, 30), and a free orientation is dropped as with the other setters.
    Vec3 a = o->angles;
    (kAxis == 0 ? a.x : kAxis == 1 ? a.y : a.z) = angle;
    setAngles(*s, *o, a);
}

// obj, sx, sy, sz in percent.
void scaleObject(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    // Percent becomes a factor: 150 gives 1.5, and 100 leaves that axis unchanged.
    o->scale = {op.real(1) / 100.0f, op.real(2) / 100.0f, op.real(3) / 100.0f};
    s->rebuildRoot(*o);
}

// Chooses how the stored angles are composed, 0 and 1 as the table below describes; the angles
// themselves stay as they are.
template <int kOrder> void rotationOrder(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr) {
        o->rotationOrder = kOrder;
        s->rebuildRoot(*o);
    }
}

// Only equality with these values matters; their order is never used as a number.
enum class Turn { YawPositive, YawNegative, PitchPositive, PitchNegative, RollNegative, RollPositive };

// obj, a: O = O x R(a) about the object's own axis, the Euler angles recomputed from O.
template <Turn kTurn> void turnObject(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    // The three negative turns negate the operand before wrapping, so turning right by 30 is the
    // same as turning left by -30.
    const bool negative = kTurn == Turn::YawNegative || kTurn == Turn::PitchNegative || kTurn == Turn::RollNegative;
    const float a = wrapDegrees(negative ? -op.real(1) : op.real(1)) * kDegreesToRadians;
    // Turning starts from the orientation the object shows, also when its angles were set directly.
    if (!o->freeOrientation)
        inverseAffine(s->rotationOf(*o), o->orientation);
    Matrix turn;
    if (kTurn == Turn::YawPositive || kTurn == Turn::YawNegative)
        turn = Matrix::rotationY(a);
    else if (kTurn == Turn::PitchPositive || kTurn == Turn::PitchNegative)
        turn = Matrix::rotationX(a);
    else
        turn = Matrix::rotationZ(a);
    o->orientation = o->orientation * turn;
    o->freeOrientation = 1;
    // The angles are recomputed from the matrix and each one wrapped, so objectQuery reports what
    // the object shows; while freeOrientation is 1, the next turn starts from the matrix, not from
    // these angles.
    const Vec3 e = eulerFromMatrix(o->orientation);
    o->angles = {wrapDegrees(e.x * kRadiansToDegrees), wrapDegrees(e.y * kRadiansToDegrees),
                 wrapDegrees(e.z * kRadiansToDegrees)};
    s->rebuildRoot(*o);
}

// obj, other.
void copyObjectOrientation(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    // other is looked up only once o is found, so a non-null other also means o is valid.
    const ObjectRecord *other = o ? existingObject(*s, op.integer(1)) : nullptr;
    if (!other)
        return;
    o->angles = other->angles;
    o->freeOrientation = other->freeOrientation;
    // Copying from an angle-driven object gives the identity matrix, just as setAngles would.
    o->orientation = other->freeOrientation ? other->orientation : Matrix::identity();
    s->rebuildRoot(*o);
}

// obj: the camera's free orientation, or its angles.
void copyCameraOrientation(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    const Camera &c = s->camera;
    // A free camera hands over its matrix; otherwise its angles, kept in radians here, are
    // converted to degrees and set as plain Euler angles.
    if (c.mode == Camera::Free) {
        o->orientation = c.freeOrientation;
        o->freeOrientation = 1;
        const Vec3 e = eulerFromMatrix(o->orientation);
        o->angles = {wrapDegrees(e.x * kRadiansToDegrees), wrapDegrees(e.y * kRadiansToDegrees),
                     wrapDegrees(e.z * kRadiansToDegrees)};
        s->rebuildRoot(*o);
        return;
    }
    setAngles(*s, *o,
              {wrapDegrees(c.angles.x * kRadiansToDegrees), wrapDegrees(c.angles.y * kRadiansToDegrees),
               wrapDegrees(c.angles.z * kRadiansToDegrees)});
}

// obj, x, y, z: the object's +Z axis turned towards the point.
void pointObject(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    const display::RenderItem &r = itemOf(*s, *o);
    float yaw = 0, pitch = 0;
    // The direction is the target minus the object's own position; pitch goes to the x angle, yaw
    // to the y angle, and roll is set to 0.
    yawPitchTowards(Vec3{op.real(1), op.real(2), op.real(3)} - Vec3{r.positionX, r.positionY, r.positionZ}, yaw, pitch);
    setAngles(*s, *o, {wrapDegrees(pitch * kRadiansToDegrees), wrapDegrees(yaw * kRadiansToDegrees), 0.0f});
}

// obj, d: along the object's own +Z axis.
void moveObject(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    // A negative distance moves the object backwards along the same turned axis.
    const Vec3 step = transformDirection({0, 0, op.real(1)}, s->rotationOf(*o));
    display::RenderItem &r = itemOf(*s, *o);
    r.positionX += step.x;
    r.positionY += step.y;
    r.positionZ += step.z;
    s->rebuildRoot(*o);
}

// obj: the current orientation becomes the object's own, its angles 0.
void fixPivot(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    // rotationOf must be read before setAngles zeroes the angles; in the other order the zero
    // rotation would be folded into the pivot.
    o->tree->pivot = o->tree->pivot * s->rotationOf(*o);
    setAngles(*s, *o, {});
}

// obj, target obj, limb.
void glueObject(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    int32_t slot = 0, target = 0;
    ObjectRecord *o = s ? existingObject(*s, op.integer(0), &slot) : nullptr;
    ObjectRecord *t = o ? existingObject(*s, op.integer(1), &target) : nullptr;
    // The command refuses a missing target or limb, and it refuses to glue an object to itself by
    // comparing slot numbers.
    if (!t || !existingLimb(*s, *t, op.integer(2)) || target == slot)
        return;
    s->glue(slot, target, op.integer(2));
    display::RenderItem &r = itemOf(*s, *o);
    // After gluing, the object's own position is zeroed and any free orientation dropped, while
    // its Euler angles are kept.
    r.positionX = r.positionY = r.positionZ = 0;
    o->freeOrientation = 0;
    o->orientation = Matrix::identity();
    s->rebuildRoot(*o);
}

// obj: keeps the world position it had while glued.
void unglueObject(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    int32_t slot = 0;
    ObjectRecord *o = s ? existingObject(*s, op.integer(0), &slot) : nullptr;
    if (!o)
        return;
    // The world translation is read before glue(slot, 0, 0) unlinks the object; only that position
    // carries over, and the object's own angles stay as they were.
    const Vec3 at = s->worldOf(slot).translationRow();
    s->glue(slot, 0, 0);
    display::RenderItem &r = itemOf(*s, *o);
    r.positionX = at.x;
    r.positionY = at.y;
    r.positionZ = at.z;
    s->rebuildRoot(*o);
}

// The order must match the values array in objectQuery, which indexes it by int(kQuery).
enum class Query { PositionX, PositionY, PositionZ, AngleX, AngleY, AngleZ };

// result, obj.
template <Query kQuery> void objectQuery(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    // Operand 0 receives the result, so the object number is operand 1.
    ObjectRecord *o = s ? existingObject(*s, op.integer(1)) : nullptr;
    if (!o)
        return;
    const display::RenderItem &r = itemOf(*s, *o);
    const float values[] = {r.positionX, r.positionY, r.positionZ, o->angles.x, o->angles.y, o->angles.z};
    const float v = values[int(kQuery)];
    // Angles are wrapped again when read, while positions come back as stored.
    op.result().f = int(kQuery) >= int(Query::AngleX) ? wrapDegrees(v) : v;
}

enum class Screen { X, Y, Inside };

// result, obj: where the object's position is projected on the screen, and the frustum test.
template <Screen kScreen> void screenQuery(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(1)) : nullptr;
    if (!o)
        return;
    const Projected p = projectObject(*s, *o, kScreenSideDepth);
    switch (kScreen) {
    case Screen::X:
        // p.x runs from -1 at the left edge to 1 at the right: on a 640-wide screen, p.x = 0 gives
        // 320 and -1 gives 0.
        op.result().i = int32_t((p.x + 1.0f) * float(s->screenWidth()) / 2.0f);
        break;
    case Screen::Y:
        // The y axis is flipped, so p.y = 1 lands on row 0: on a 480-high screen, p.y = 0.5 gives
        // (1 - 0.5) * 480 / 2 = 120.
        op.result().i = int32_t((1.0f - p.y) * float(s->screenHeight()) / 2.0f);
        break;
    case Screen::Inside:
        // A glued object always counts as in view, whatever the frustum tests say; any other
        // object must fail none of them.
        op.result().i = p.failedTests == 0 || o->glueTarget != 0 ? 1 : 0;
        break;
    }
}

// Each entry pairs a command number with its handler and a description for registerCommands.
constexpr vm::CommandEntry kTransformCommands[] = {
    {7021, &positionObject, "position an object"},
    {7022, &rotateObject, "rotate an object to Euler angles"},
    {7028, &rotateAxis<0>, "set an object's x angle"},
    {7029, &rotateAxis<1>, "set an object's y angle"},
    {7030, &rotateAxis<2>, "set an object's z angle"},
    {7031, &scaleObject, "scale an object in percent"},
    {7036, &rotationOrder<0>, "turn an object about Z, then Y, then X"},
    {7037, &rotationOrder<1>, "turn an object about X, then Y, then Z"},
    {7251, &turnObject<Turn::YawPositive>, "turn an object left about its own y axis"},
    {7252, &turnObject<Turn::YawNegative>, "turn an object right about its own y axis"},
    {7253, &turnObject<Turn::PitchPositive>, "pitch an object up about its own x axis"},
    {7254, &turnObject<Turn::PitchNegative>, "pitch an object down about its own x axis"},
    {7255, &turnObject<Turn::RollNegative>, "roll an object left about its own z axis"},
    {7256, &turnObject<Turn::RollPositive>, "roll an object right about its own z axis"},
    {7257, &copyObjectOrientation, "give an object another object's orientation"},
    {7258, &copyCameraOrientation, "give an object the camera's orientation"},
    {7616, &pointObject, "point an object at a position"},
    {7617, &moveObject, "move an object along its own z axis"},
    {7618, &fixPivot, "make an object's orientation its own"},
    {7612, &glueObject, "glue an object to a limb of another"},
    {7613, &unglueObject, "unglue an object"},
    {7512, &objectQuery<Query::PositionX>, "object position x"},
    {7513, &objectQuery<Query::PositionY>, "object position y"},
    {7514, &objectQuery<Query::PositionZ>, "object position z"},
    {7515, &objectQuery<Query::AngleX>, "object angle x"},
    {7516, &objectQuery<Query::AngleY>, "object angle y"},
    {7517, &objectQuery<Query::AngleZ>, "object angle z"},
    {7672, &screenQuery<Screen::X>, "object screen x"},
    {7673, &screenQuery<Screen::Y>, "object screen y"},
    {7674, &screenQuery<Screen::Inside>, "1 when the object is in the view"},
};

} // namespace

// Makes every command in kTransformCommands available on the machine; the handlers are free
// functions that keep no state between calls.
void registerTransformCommands(vm::Machine &m) {
    vm::registerCommands(m, kTransformCommands);
}

} // namespace engine3d
