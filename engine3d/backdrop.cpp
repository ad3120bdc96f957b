#include "engine3d/backdrop.h"

#include <vector>

#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "sprites/image_table.h"

namespace engine3d {
namespace {

constexpr int kTilesAcross = 3, kTilesDown = 2;
constexpr float kPlaneWidth = 1.6025f, kPlaneHeight = 1.2025f;
// The plane is laid flat and stood up by a turn of 270 degrees about X, its lower left corner at
// (-0.80125, -0.6) one unit in front of the eye.
constexpr float kLeft = -0.80125f, kBottom = -0.6f, kDistance = 1.0f;
constexpr float kStandUp = 270.0f * kDegreesToRadians;
// The plane sits at the near distance of the start-up projection; a nearer near plane keeps it from
// being clipped by rounding (only the depth, which is not tested, depends on it).
constexpr float kBackdropNear = 0.5f;

std::shared_ptr<Geometry> backdropPlane() {
    auto g = std::make_shared<Geometry>();
    const float tileWidth = kPlaneWidth / kTilesAcross, tileHeight = kPlaneHeight / kTilesDown;
    for (int i = 0; i < kTilesAcross; ++i)
        for (int j = 0; j < kTilesDown; ++j) {
            const float x0 = float(i) * tileWidth, z0 = float(j) * tileHeight;
            const float xs[4] = {x0, x0 + tileWidth, x0 + tileWidth, x0},
                        zs[4] = {z0, z0, z0 + tileHeight, z0 + tileHeight};
            const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};
            const auto first = uint32_t(g->vertices.size());
            for (int k = 0; k < 4; ++k)
                g->vertices.push_back({xs[k], 0, zs[k], 0, 8, 0, us[k], vs[k]});
            for (uint32_t k : {0u, 3u, 2u, 2u, 1u, 0u})
                g->indices.push_back(first + k);
        }
    return g;
}

// The colour of a texture that is one colour all over (as colour textures are); false otherwise.
bool uniformColour(const TextureTable &textures, int32_t slot, uint32_t &rgb) {
    if (!textures.isUsed(slot) || textures[slot].texels.empty())
        return false;
    const std::vector<uint32_t> &texels = textures[slot].texels;
    for (uint32_t texel : texels)
        if (texel != texels[0])
            return false;
    rgb = texels[0] & 0xFFFFFF;
    return true;
}

} // namespace

void backdropOn(Scene &s) {
    Backdrop &b = s.backdrop;
    if (!b.geometry) {
        b.geometry = backdropPlane();
        b.texture = s.textures.fromColour(kBackdropColour);
    }
    b.active = true;
    s.sceneDirty = true;
}

void backdropForFirstObject(Scene &s) {
    if (s.backdrop.automatic)
        backdropOn(s);
}

void setBackdropTexture(Scene &s, int32_t texture) {
    s.textures.release(s.backdrop.texture);
    s.backdrop.texture = texture;
    s.sceneDirty = true;
}

void scrollBackdrop(Scene &s, float u, float v) {
    Geometry &g = *s.backdrop.geometry;
    const float us[4] = {u, u + 1, u + 1, u}, vs[4] = {v + 1, v + 1, v, v};
    for (size_t k = 0; k < g.vertices.size(); ++k) {
        g.vertices[k].u = us[k % 4];
        g.vertices[k].v = vs[k % 4];
    }
    ++g.version;
    s.sceneDirty = true;
}

void drawBackdrop(Scene &s, RenderDevice &device, const Viewport &viewport) {
    Backdrop &b = s.backdrop;
    if (!b.active || !b.geometry)
        return;
    // A backdrop of one colour over the whole screen looks the same however it is scrolled: a clear
    // of the frame draws it at a fraction of the cost of a textured plane on a software rasteriser.
    uint32_t rgb = 0;
    const bool wholeScreen =
        viewport.x == 0 && viewport.y == 0 && viewport.width == s.screenWidth() && viewport.height == s.screenHeight();
    if (wholeScreen && uniformColour(s.textures, b.texture, rgb) && device.clearColour(rgb))
        return;
    Geometry &g = *b.geometry;
    if (!g.buffer || g.bufferVersion != g.version) {
        g.buffer = device.createBuffer(g.vertices, g.indices);
        g.bufferVersion = g.version;
    }
    if (!g.buffer)
        return;
    if (s.images)
        s.textures.refreshFromImage(b.texture, *s.images);
    Matrix projection;
    projectionMatrix(kDefaultFieldOfView, float(s.screenHeight()) / float(s.screenWidth()), kBackdropNear, kDefaultFar,
                     projection);
    device.setViewport(viewport);
    device.setProjection(projection);
    device.setView(Matrix::identity());
    RenderStates states;
    states.depthTest = states.depthWrite = false;
    states.cullBackFaces = false;
    states.material = 1;
    device.setStates(states);
    device.setTexture(s.textures.deviceTexture(b.texture, device));
    device.setWorld(Matrix::rotationX(kStandUp) * Matrix::translation(kLeft, kBottom, kDistance));
    device.draw(*g.buffer, uint32_t(g.indices.size()));
}

} // namespace engine3d
