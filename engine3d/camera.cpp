/*
 * Builds the camera's projection and view matrices in a row-vector, left-handed convention, and
 * supplies the steering helpers and the default light. reset restores the defaults and rebuilds
 * both matrices; rebuildView picks look-at, free or Euler orientation from mode.
 */
#include "engine3d/camera.h"

#include <cmath>

namespace engine3d {

bool projectionMatrix(float fieldOfView, float aspect, float nearDistance, float farDistance, Matrix &out) {
    const float sine = std::sin(fieldOfView / 2);
    // Near and far too close, or a field of view near zero, give no usable projection and leave
    // out untouched.
    if (std::fabs(farDistance - nearDistance) < 0.01f || std::fabs(sine) < 0.01f)
        return false;
    const float w = std::cos(fieldOfView / 2) / sine;
    Matrix p;
    p.m[0][0] = w * aspect;
    p.m[1][1] = w;
    // Depth runs from 0 at near to 1 at far: with near 1 and far 3000, z = 1 gives 3000/2999 -
    // 3000/2999 = 0.
    p.m[2][2] = farDistance / (farDistance - nearDistance);
    p.m[2][3] = 1.0f;
    p.m[3][2] = -nearDistance * farDistance / (farDistance - nearDistance);
    p.m[3][3] = 0.0f;
    out = p;
    return true;
}

bool lookAtMatrix(const Vec3 &eye, const Vec3 &at, Matrix &out) {
    const Vec3 forward = at - eye;
    if (length(forward) < 1e-6f)
        return false;
    const Vec3 z = normalised(forward);
    Vec3 x = cross({0, 1, 0}, z);
    if (length(x) < 1e-6f)
        x = cross({0, 0, -1}, z); // looking straight up or down: any sideways axis will do
    x = normalised(x);
    const Vec3 y = cross(z, x);
    Matrix v;
    v.m[0][0] = x.x, v.m[0][1] = y.x, v.m[0][2] = z.x;
    v.m[1][0] = x.y, v.m[1][1] = y.y, v.m[1][2] = z.y;
    v.m[2][0] = x.z, v.m[2][1] = y.z, v.m[2][2] = z.z;
    // The eye expressed in camera axes and negated, so the eye maps to the origin.
    v.m[3][0] = -dot(x, eye);
    v.m[3][1] = -dot(y, eye);
    v.m[3][2] = -dot(z, eye);
    out = v;
    return true;
}

void Camera::reset(int screenWidth, int screenHeight) {
    *this = Camera{};
    rebuildView();
    rebuildProjection(screenWidth, screenHeight);
}

void Camera::rebuildView() {
    if (mode == LookAt) {
        lookAtMatrix(position, target, view);
        return;
    }
    // The inverse of placing the camera: move back to the origin first, then undo the turn with
    // negated angles.
    const Matrix move = Matrix::translation(-position.x, -position.y, -position.z);
    if (mode == Free) {
        view = move * freeOrientation;
        return;
    }
    const Matrix turn =
        rotationOrder == 1 ? Matrix::rotationZ(-angles.z) * Matrix::rotationY(-angles.y) * Matrix::rotationX(-angles.x)
                           : Matrix::rotationX(-angles.x) * Matrix::rotationY(-angles.y) * Matrix::rotationZ(-angles.z);
    view = move * turn;
}

void Camera::rebuildProjection(int screenWidth, int screenHeight) {
    // A zero or negative screen size leaves the projection as it was.
    if (screenWidth <= 0 || screenHeight <= 0)
        return;
    projectionMatrix(fieldOfView, float(screenHeight) / float(screenWidth), nearDistance, farDistance, projection);
}

float curveValue(float destination, float current, float speed) {
    if (speed == 0)
        return destination;
    return current + (destination - current) / speed;
}

float curveAngle(float destination, float current, float speed) {
    const float a = wrapDegrees(destination), b = wrapDegrees(current);
    if (speed == 0)
        return a;
    float c = a - b;
    // From 350 towards 10 at speed 2: c = -340 goes the short way to 20, and 350 + 10 wraps to 0.
    if (c < -180)
        c = a + 360 - b;
    if (c > 180)
        c = a - (b + 360);
    return wrapDegrees(b + c / speed);
}

LightParameters defaultLight() {
    LightParameters light;
    light.type = 3;
    light.direction = {0.0f, -0.5f, 0.5f};
    return light;
}

} // namespace engine3d
