// The terrain benchmark scene every program of bench/terrain3d draws, so that their frames can be
// compared: a 64 x 64-tile landscape 640 units square (8,192 triangles, every tile with four
// vertices of its own), heights from two waves, tiles painted with the four quarters of one
// 64 x 64 texture, a white directional light and an orange point light, linear fog, the camera
// flying forward over it, and the ground height under 1,000 points read every frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "../scene3d/scene.h"

namespace terrain3d {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTiles = 64;
constexpr float kTile = 10.0f;
constexpr float kFieldOfView = 1.0814433f, kNear = 1.0f, kFar = 3000.0f;
constexpr float kLightDirection[3] = {0.0f, -0.5f, 0.5f};
constexpr float kAmbient = 0.5f;
// The point light: 100 units ahead of the camera, 40 units up, range 300.
constexpr float kLampAhead = 100.0f, kLampHeight = 40.0f, kLampRange = 300.0f;
constexpr float kLampColour[3] = {1.0f, 0.6f, 0.2f};
constexpr float kFogEnd = 500.0f;
constexpr uint32_t kFogColour = 0x8090A0;
// The camera: 70 units up, moving half a unit a frame along +z, looking 200 ahead and 50 down.
constexpr float kCameraX = 320.0f, kCameraY = 70.0f, kCameraZ = 20.0f, kStep = 0.5f;
constexpr int kGroundReads = 1000;

// The height of grid point (x, z) (degrees, as the dialect's sine and cosine take them).
inline float gridHeight(int x, int z) {
    constexpr double kDegree = 3.14159265358979 / 180.0;
    return float(std::sin(x * 11.25 * kDegree) * 28.0 + std::cos(z * 8.4375 * kDegree) * 24.0);
}
// The texture section (1 to 4) of tile (x, z).
inline int tileSection(int x, int z) {
    return 1 + (x + z) % 4;
}

// The texture of the cubes benchmark (four coloured squares), and its frame counts.
using scene3d::kTextureSide;
using scene3d::kTimedFrames;
using scene3d::kWarmUpFrames;
using scene3d::texture;

} // namespace terrain3d
