// Camera commands the object store needs to be usable on its own: placing, pointing, turning and
// moving the camera, the auto camera switch and the camera queries, with the steering functions
// programs use to turn cameras and objects smoothly.
#include <cmath>

#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"

namespace engine3d {
namespace {

// The camera's angles from its position and target, as point object computes them.
void anglesTowardsTarget(Camera &c) {
    float yaw = 0, pitch = 0;
    yawPitchTowards(c.target - c.position, yaw, pitch);
    c.angles = {pitch, yaw, 0};
}

// x, y, z: the target moves with the position.
void positionCamera(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    Camera &c = s->camera;
    const Vec3 to{op.real(0), op.real(1), op.real(2)};
    c.target = c.target + (to - c.position);
    c.position = to;
    c.rebuildView();
    s->sceneDirty = true;
}

// x, y, z: look at the point.
void pointCamera(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    Camera &c = s->camera;
    c.target = {op.real(0), op.real(1), op.real(2)};
    c.mode = Camera::LookAt;
    c.freeOrientation = Matrix::identity();
    anglesTowardsTarget(c);
    c.rebuildView();
    s->sceneDirty = true;
}

// Euler angles in degrees (each 0 to 360); the camera turns to them.
void setCameraAngles(Scene &s, const Vec3 &degrees) {
    Camera &c = s.camera;
    c.angles = degrees * kDegreesToRadians;
    c.mode = Camera::Euler;
    c.freeOrientation = Matrix::identity();
    c.rebuildView();
    s.sceneDirty = true;
}

void rotateCamera(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    Vec3 a;
    if (s && checkedAngle(*s, op.real(0), a.x) && checkedAngle(*s, op.real(1), a.y) &&
        checkedAngle(*s, op.real(2), a.z))
        setCameraAngles(*s, a);
}

template <int kAxis> void rotateCameraAxis(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    float angle = 0;
    if (!s || !checkedAngle(*s, op.real(0), angle))
        return;
    Vec3 a = s->camera.angles * kRadiansToDegrees;
    (kAxis == 0 ? a.x : kAxis == 1 ? a.y : a.z) = angle;
    setCameraAngles(*s, a);
}

// d: along the camera's own +Z axis; the target moves along.
void moveCamera(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    Camera &c = s->camera;
    Matrix turn = eulerRotation(c.angles.x, c.angles.y, c.angles.z, 1);
    if (c.mode == Camera::Free)
        inverseAffine(c.freeOrientation, turn);
    const Vec3 step = transformDirection({0, 0, op.real(0)}, turn);
    c.position = c.position + step;
    c.target = c.target + step;
    c.rebuildView();
    s->sceneDirty = true;
}

template <bool kOn> void autoCamera(vm::Machine &m) {
    if (Scene *s = sceneOf(m))
        s->camera.autoCamera = kOn;
}

enum class Query { X, Y, Z, AngleX, AngleY, AngleZ };

// result: a position component, or an angle in degrees.
template <Query kQuery> void cameraQuery(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    const Camera &c = s->camera;
    const float values[] = {c.position.x,
                            c.position.y,
                            c.position.z,
                            wrapDegrees(c.angles.x * kRadiansToDegrees),
                            wrapDegrees(c.angles.y * kRadiansToDegrees),
                            wrapDegrees(c.angles.z * kRadiansToDegrees)};
    op.result().f = values[int(kQuery)];
}

// ---- steering functions ---------------------------------------------------------------------------

// result, destination, current, speed: current + (destination - current) / speed.
void curveValueFunction(vm::Machine &m) {
    Operands op(m, 4);
    op.result().f = curveValue(op.real(1), op.real(2), op.real(3));
}

void wrapValue(vm::Machine &m) {
    Operands op(m, 2);
    op.result().f = wrapDegrees(op.real(1));
}

enum class Step { PlusSine, PlusCosine, MinusSine };

// result, value, angle, step.
template <Step kStep> void newValue(vm::Machine &m) {
    Operands op(m, 4);
    const float angle = op.real(2) * kDegreesToRadians;
    const float value = op.real(1), step = op.real(3);
    op.result().f = kStep == Step::PlusSine     ? value + std::sin(angle) * step
                    : kStep == Step::PlusCosine ? value + std::cos(angle) * step
                                                : value - std::sin(angle) * step;
}

// result, destination, current, speed: the shorter way round.
void curveAngleFunction(vm::Machine &m) {
    Operands op(m, 4);
    op.result().f = curveAngle(op.real(1), op.real(2), op.real(3));
}

constexpr vm::CommandEntry kCameraCommands[] = {
    {7051, &positionCamera, "position the camera"},
    {7052, &pointCamera, "point the camera at a position"},
    {7053, &rotateCamera, "rotate the camera to Euler angles"},
    {7055, &rotateCameraAxis<0>, "set the camera's x angle"},
    {7056, &rotateCameraAxis<1>, "set the camera's y angle"},
    {7057, &rotateCameraAxis<2>, "set the camera's z angle"},
    {7054, &moveCamera, "move the camera along its own z axis"},
    {7084, &autoCamera<true>, "point the camera at every new object"},
    {7085, &autoCamera<false>, "leave the camera where it is when objects are made"},
    {7541, &cameraQuery<Query::X>, "camera position x"},
    {7542, &cameraQuery<Query::Y>, "camera position y"},
    {7543, &cameraQuery<Query::Z>, "camera position z"},
    {7544, &cameraQuery<Query::AngleX>, "camera angle x"},
    {7545, &cameraQuery<Query::AngleY>, "camera angle y"},
    {7546, &cameraQuery<Query::AngleZ>, "camera angle z"},
    {7951, &curveValueFunction, "a value moved part of the way to its destination"},
    {7952, &wrapValue, "an angle wrapped into 0 to 360"},
    {7953, &newValue<Step::PlusSine>, "value plus sine of an angle times a step"},
    {7954, &newValue<Step::PlusCosine>, "value plus cosine of an angle times a step"},
    {7955, &newValue<Step::MinusSine>, "value minus sine of an angle times a step"},
    {7956, &curveAngleFunction, "an angle turned part of the way to its destination"},
};

} // namespace

void registerCameraCommands(vm::Machine &m) {
    vm::registerCommands(m, kCameraCommands);
}

} // namespace engine3d
