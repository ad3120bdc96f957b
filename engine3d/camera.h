// The camera and the lights the render pass draws with. This holds their state and the matrices
// made from it; the camera and light commands work on it.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "engine3d/render_device.h"

namespace engine3d {

// What the projection is at every start and in the locked and backdrop passes.
inline constexpr float kDefaultNear = 1.0f;
inline constexpr float kDefaultFar = 3000.0f;
inline constexpr float kDefaultFieldOfView = 1.0814433f; // radians

struct Camera {
    enum Mode { LookAt = 0, Euler = 1, Free = 2 };

    Vec3 position;
    Vec3 target{0, 0, 100};
    Vec3 angles;         // radians
    Vec3 previousAngles; // the angles when the last render pass ended
    int mode = LookAt;
    Matrix freeOrientation;
    int rotationOrder = 1; // 1: about X, then Y, then Z; 0: Z, then Y, then X
    float nearDistance = kDefaultNear, farDistance = kDefaultFar;
    float fieldOfView = kDefaultFieldOfView;
    bool autoCamera = true;
    Matrix view;
    Matrix projection;
    // The part of the screen drawn on; an empty one means the whole screen.
    Viewport viewport;

    // Back to the start-up state for a screen of that size: at the origin looking at (0, 0, 100),
    // look-at mode, projection and view made.
    void reset(int screenWidth, int screenHeight);
    // Makes the view matrix from the mode (a degenerate look-at leaves it as it was).
    void rebuildView();
    // Makes the projection for a screen of that size (impossible values leave it as it was).
    void rebuildProjection(int screenWidth, int screenHeight);
};

// The projection matrix of a field of view (radians), aspect (height / width), near and far
// distances; false (and `out` unchanged) when they make none.
bool projectionMatrix(float fieldOfView, float aspect, float nearDistance, float farDistance, Matrix &out);
// The left-handed look-at view from `eye` towards `at` with +Y up; false when they coincide.
bool lookAtMatrix(const Vec3 &eye, const Vec3 &at, Matrix &out);

struct LightRecord {
    int32_t next = -1, prev = -1;
    int32_t inUse = 0;
    int32_t enabled = 0; // on the device
    LightParameters light;
};

// Light 0, which every reset makes: a white directional light shining forward and down.
LightParameters defaultLight();

} // namespace engine3d
