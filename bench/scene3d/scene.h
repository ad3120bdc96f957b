// The benchmark scene every 3D program of bench/scene3d draws, so that their frames can be
// compared: 1,000 textured cubes (12,000 triangles) on a 40 x 25 grid in front of the camera, each
// turning, lit by one white directional light, at 640 x 480, drawn and read back every frame.
#pragma once

#include <cstdint>
#include <vector>

namespace scene3d {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kCubes = 1000;
constexpr int kColumns = 40;
constexpr float kSpacing = 6.0f, kCubeSize = 4.0f, kDistance = 150.0f;
constexpr float kTurnPerFrame = 2.0f; // degrees about y
constexpr float kFieldOfView = 1.0814433f, kNear = 1.0f, kFar = 3000.0f;
// The light shines forward and down; the material is half ambient, half diffuse grey.
constexpr float kLightDirection[3] = {0.0f, -0.5f, 0.5f};
constexpr float kAmbient = 0.5f;
constexpr int kTextureSide = 64;

inline float cubeX(int k) {
    return float(k % kColumns) * kSpacing - 120.0f;
}
inline float cubeY(int k) {
    return float(k / kColumns) * kSpacing - 75.0f;
}

// Four coloured squares, 0xAARRGGBB: red, green above blue, yellow.
inline std::vector<uint32_t> texture() {
    std::vector<uint32_t> texels(kTextureSide * kTextureSide);
    for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x) {
            const bool right = x >= kTextureSide / 2, bottom = y >= kTextureSide / 2;
            texels[size_t(y * kTextureSide + x)] =
                !bottom ? (right ? 0xFF00FF00u : 0xFFFF0000u) : (right ? 0xFFFFFF00u : 0xFF0000FFu);
        }
    return texels;
}

// Frames timed after a few frames of warming up.
constexpr int kWarmUpFrames = 20;
constexpr int kTimedFrames = 600;

} // namespace scene3d
