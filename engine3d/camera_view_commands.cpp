// Camera commands beyond placing it: turning it about its own axes (free orientation), taking an
// object's orientation, the rotation order, the range, field of view and viewport, following a
// point from behind, and the clear of the screen the 3D scene is drawn over.
#include <cmath>

#include "draw2d/drawing.h"
#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"

namespace engine3d {
namespace {

constexpr int kBadValue = 110;
constexpr int kBadRange = 7912;
constexpr int kBadView = 1010;
// The speed the camera's heading catches up with a followed point.
constexpr float kFollowTurnSpeed = 1.5f;

void cameraChanged(Scene &s) {
    s.camera.rebuildView();
    s.sceneDirty = true;
}

enum class Axis { Yaw, Pitch, Roll };

// a: F = F x R(a) about the camera's own axis; free mode. Turning starts from the orientation the
// camera shows, so a camera pointed or rotated before does not jump when it is first turned.
template <Axis kAxis, bool kNegative> void turnCamera(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    Camera &c = s->camera;
    const float a = wrapDegrees(kNegative ? -op.real(0) : op.real(0)) * kDegreesToRadians;
    if (c.mode != Camera::Free) {
        c.freeOrientation = c.view;
        c.freeOrientation.m[3][0] = c.freeOrientation.m[3][1] = c.freeOrientation.m[3][2] = 0;
    }
    const Matrix turn = kAxis == Axis::Yaw     ? Matrix::rotationY(a)
                        : kAxis == Axis::Pitch ? Matrix::rotationX(a)
                                               : Matrix::rotationZ(a);
    c.freeOrientation = c.freeOrientation * turn;
    c.mode = Camera::Free;
    c.angles = eulerFromMatrix(c.freeOrientation);
    cameraChanged(*s);
}

// obj: free-orientation objects give their matrix, the others their angles.
void cameraToObjectOrientation(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    const ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    Camera &c = s->camera;
    if (o->freeOrientation) {
        c.freeOrientation = o->orientation;
        c.mode = Camera::Free;
        c.angles = eulerFromMatrix(c.freeOrientation);
    } else {
        c.angles = o->angles * kDegreesToRadians;
        c.mode = Camera::Euler;
        c.freeOrientation = Matrix::identity();
    }
    cameraChanged(*s);
}

template <int kOrder> void cameraRotationOrder(vm::Machine &m) {
    if (Scene *s = sceneOf(m)) {
        s->camera.rotationOrder = kOrder;
        cameraChanged(*s);
    }
}

// near, far.
void setCameraRange(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    const float nearDistance = op.real(0), farDistance = op.real(1);
    if (!(farDistance > 0)) {
        vm::raise(m, kBadValue);
        return;
    }
    if (!(nearDistance >= 1) || !(farDistance > nearDistance)) {
        vm::raise(m, kBadRange);
        return;
    }
    Camera &c = s->camera;
    c.nearDistance = nearDistance;
    c.farDistance = farDistance;
    c.rebuildProjection(s->screenWidth(), s->screenHeight());
    s->sceneDirty = true;
}

// angle: the field of view, taken as radians.
void setCameraFieldOfView(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    if (!(op.real(0) > 0) || !std::isfinite(op.real(0))) {
        vm::raise(m, kBadValue);
        return;
    }
    s->camera.fieldOfView = op.real(0);
    s->camera.rebuildProjection(s->screenWidth(), s->screenHeight());
    s->sceneDirty = true;
}

// x1, y1, x2, y2: the part of the screen the scene is drawn into.
void setCameraView(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    const int x1 = op.integer(0), y1 = op.integer(1), x2 = op.integer(2), y2 = op.integer(3);
    if (x1 < 0 || x1 >= x2 || x2 > s->screenWidth() || y1 < 0 || y1 >= y2 || y2 > s->screenHeight()) {
        vm::raise(m, kBadView);
        return;
    }
    s->camera.viewport = {x1, y1, x2 - x1, y2 - y1, 0.0f, 1.0f};
    s->sceneDirty = true;
}

// x, y, z, angle, distance, height, smooth, collision: the camera eases towards a point behind
// (x, y, z) seen along `angle`, at `height`, and turns to face it.
void cameraFollow(vm::Machine &m) {
    Operands op(m, 8);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    FollowRequest request{
        {op.real(0), op.real(1), op.real(2)}, op.real(3), op.real(4), op.real(5), op.real(6), op.real(7)};
    followPoint(s->camera, request);
    s->sceneDirty = true;
}

// colour: the screen is cleared to it before the next frame is drawn.
void clearToColour(vm::Machine &m) {
    Operands op(m, 1);
    display::Drawing *d = display::drawingOf(m);
    if (!d)
        return;
    display::DrawItem &item = d->queueItem(display::kClearItemKind);
    item.p[0] = 1;
    item.p[1] = op.integer(0) & 0xFFFFFF;
    d->endSliceForDrawing(true);
}

constexpr vm::CommandEntry kCameraViewCommands[] = {
    {7058, &turnCamera<Axis::Yaw, false>, "turn the camera left about its own y axis"},
    {7059, &turnCamera<Axis::Yaw, true>, "turn the camera right about its own y axis"},
    {7060, &turnCamera<Axis::Pitch, false>, "pitch the camera up about its own x axis"},
    {7065, &turnCamera<Axis::Pitch, true>, "pitch the camera down about its own x axis"},
    {7068, &turnCamera<Axis::Roll, false>, "roll the camera about its own z axis"},
    {7066, &turnCamera<Axis::Roll, true>, "roll the camera the other way about its own z axis"},
    {7069, &cameraToObjectOrientation, "give the camera an object's orientation"},
    {7082, &cameraRotationOrder<0>, "turn the camera about z, then y, then x"},
    {7083, &cameraRotationOrder<1>, "turn the camera about x, then y, then z"},
    {7081, &setCameraRange, "set the camera's near and far distances"},
    {7109, &setCameraFieldOfView, "set the camera's field of view"},
    {7086, &setCameraView, "draw the 3D scene into a part of the screen"},
    {7070, &cameraFollow, "follow a point from behind"},
    {7087, &clearToColour, "clear the screen to a colour"},
};

} // namespace

void followPoint(Camera &c, const FollowRequest &r) {
    // A smoothness of 0 (or less) would divide by zero or run away: the camera then arrives at once.
    const float smooth = r.smooth > 0 ? r.smooth : 1.0f;
    const float angle = r.angle * kDegreesToRadians;
    Vec3 desired{r.point.x - std::sin(angle) * r.distance, r.height, r.point.z - std::cos(angle) * r.distance};
    if (r.collision >= 1)
        desired.y = r.height + r.collision;
    const float dx = desired.x - c.position.x, dz = desired.z - c.position.z;
    const float heading = std::atan2(dx, dz);
    const float step = std::sqrt(dx * dx + dz * dz) / smooth;
    c.position = {c.position.x + std::sin(heading) * step, c.position.y + (desired.y - c.position.y) / smooth,
                  c.position.z + std::cos(heading) * step};
    const float towards = std::atan2(r.point.x - c.position.x, r.point.z - c.position.z) * kRadiansToDegrees;
    const float yaw = curveAngle(towards, c.angles.y * kRadiansToDegrees, kFollowTurnSpeed);
    c.angles.y = yaw * kDegreesToRadians;
    c.mode = Camera::Euler;
    c.freeOrientation = Matrix::identity();
    c.lastUnobstructed = desired;
    c.rebuildView();
}

void registerCameraViewCommands(vm::Machine &m) {
    vm::registerCommands(m, kCameraViewCommands);
}

} // namespace engine3d
