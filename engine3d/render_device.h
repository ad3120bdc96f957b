// The 3D device as the render pass sees it: a target over the 2D back buffer, transforms, render
// states, lights, materials, fog, textures and vertex buffers. The only implementation today is
// the OpenGL fixed-function pipeline (engine3d/gl/); a Vulkan or software device replaces this
// layer and nothing above it.
//
// Correctness rules:
//  1. Matrices are the engine's row-vector matrices with a projection that maps depth to 0..1;
//     the device converts to its own conventions (clip depth, row order, which way is up).
//  2. A frame is beginFrame .. endFrame: the device starts from the back buffer's picture and
//     leaves the finished picture in it; pixels the 3D scene did not change keep their exact values.
//  3. Buffers and textures are owned by whoever holds the handle; destroying the handle frees the
//     device's copy at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/math3d.h"

namespace display {
struct Surface;
}

namespace engine3d {

// One vertex of a mesh as the device draws it: position, normal, texture coordinates (32 bytes).
struct Vertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(Vertex) == 32);

struct DeviceBuffer {
    virtual ~DeviceBuffer() = default;
};
struct DeviceTexture {
    virtual ~DeviceTexture() = default;
};

// Fill, culling, blending, depth and sampling states of one draw. Blend factors use the ghost blend
// numbering of the display's capabilities (display/device_caps.h): 0 no blending, 1 to 9 the
// source and destination factors of that ghost mode.
struct RenderStates {
    bool depthTest = true;
    bool depthWrite = true;
    int blend = 0;
    bool colourKey = false; // texels of the key colour are left out
    bool wireframe = false;
    bool cullBackFaces = true;
    int filter = 1;       // 0 point, 1 linear, 2 anisotropic
    int mipmapFilter = 0; // 0 none, 1 point, 2 linear (for textures with mipmaps)
    int addressing = 1;   // 1 wrap, 2 mirror, 3 clamp
    int material = 0;     // 0 standard, 1 unlit, 2 without ambient
    bool fog = false;
    bool normaliseNormals = false;
    bool operator==(const RenderStates &) const = default;
};

struct LightParameters {
    int type = 3; // 1 point, 2 spot, 3 directional
    Vec3 position;
    Vec3 direction{0, 0, 1};
    float red = 1, green = 1, blue = 1;
    float range = 3000.0f;
    float innerAngle = 0, outerAngle = 0; // radians
    bool on = true;
};

// The three device materials, from the ambient level p: standard (diffuse 1 - p, ambient p grey),
// unlit (ambient white only) and without ambient (diffuse white only).
struct Materials {
    float ambientLevel = 0.5f;
};

struct FogParameters {
    bool on = false;
    float distance = 1000.0f;
    uint32_t colour = 0; // 0xRRGGBB
};

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
    float minDepth = 0.0f, maxDepth = 1.0f;
    bool operator==(const Viewport &) const = default;
};

class RenderDevice {
  public:
    virtual ~RenderDevice() = default;

    // Starts a frame over the back buffer's picture (rule 2); false when nothing can be drawn.
    virtual bool beginFrame(const display::Surface &backBuffer) = 0;
    // Puts the finished picture into the back buffer.
    virtual void endFrame(display::Surface &backBuffer) = 0;
    virtual void clearDepth() = 0;
    // Fills the whole frame with a colour (0xRRGGBB) as a clear does; false when the device cannot,
    // and the caller draws the colour instead.
    virtual bool clearColour(uint32_t) { return false; }

    virtual void setViewport(const Viewport &viewport) = 0;
    virtual void setProjection(const Matrix &projection) = 0;
    virtual void setView(const Matrix &view) = 0;
    virtual void setWorld(const Matrix &world) = 0;
    virtual void setStates(const RenderStates &states) = 0;
    virtual void setMaterials(const Materials &materials) = 0;
    virtual void setAmbientColour(uint32_t rgb) = 0;
    // Light `index` (0 up to 7 on the fixed-function pipeline); positions are in world units and
    // take the view set last.
    virtual void setLight(int index, const LightParameters &light) = 0;
    virtual int maxLights() const = 0;
    virtual void setFog(const FogParameters &fog) = 0;

    // RGBA texels as 0xAARRGGBB words, rows top to bottom.
    virtual std::unique_ptr<DeviceTexture> createTexture(int width, int height, const uint32_t *texels,
                                                         bool mipmaps) = 0;
    virtual void setTexture(DeviceTexture *texture) = 0; // nullptr: untextured
    virtual std::unique_ptr<DeviceBuffer> createBuffer(const std::vector<Vertex> &vertices,
                                                       const std::vector<uint32_t> &indices) = 0;
    virtual void draw(DeviceBuffer &buffer, uint32_t indexCount) = 0;

    // What the device is, for the engine detail of a failure.
    virtual std::string description() const = 0;
};

} // namespace engine3d
