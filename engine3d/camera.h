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
    // Where camera follow last placed the camera with nothing in the way.
    Vec3 lastUnobstructed;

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

// The steering functions (angles in degrees). A speed of 0 arrives at once: the destination.
// current + (destination - current) / speed.
float curveValue(float destination, float current, float speed);
// From current towards destination the shorter way round, by 1 / speed of the difference; the
// result wrapped into [0, 360).
float curveAngle(float destination, float current, float speed);

// What camera follow is asked: the point followed, the angle it is seen along (degrees), the
// distance behind it, the camera's height, the smoothness (the camera covers 1 / smooth of the way
// each time) and the collision clearance (at least 1: the camera keeps that far above `height`).
struct FollowRequest {
    Vec3 point;
    float angle = 0, distance = 0, height = 0, smooth = 1, collision = 0;
};
// Moves the camera one step towards its place behind the point and turns its heading towards it
// (Euler mode). Nothing stands in the camera's way: there is no static world to test against.
void followPoint(Camera &c, const FollowRequest &request);

struct LightRecord {
    int32_t next = -1, prev = -1;
    int32_t inUse = 0;
    int32_t enabled = 0; // on the device
    LightParameters light;
    // Set by light to object orientation from an object in free orientation: its matrix.
    int32_t followsMatrix = 0;
    Matrix orientation;
};

// Light 0, which every reset makes: a white directional light shining forward and down.
LightParameters defaultLight();

} // namespace engine3d
