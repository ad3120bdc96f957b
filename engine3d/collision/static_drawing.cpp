// Drawing the StaticWorld at the start of every render pass: texture group by texture group, each
// piece that is not collision-only from a vertex buffer made when it is first drawn.
#include "engine3d/collision/static_drawing.h"

namespace engine3d::collision {
namespace {

// The device's addressing for the static texture addressing mode (1 mirror, 2 clamp, else wrap).
int deviceAddressing(int mode) {
    return mode == 1 ? 2 : mode == 2 ? 3 : 1;
}

} // namespace

bool hasDrawnScenery(const StaticWorld &world) {
    for (const TextureGroup &g : world.groups)
        for (const StaticPiece &p : g.pieces)
            if (!p.hidden)
                return true;
    return false;
}

void drawStaticWorld(Scene &scene, ObjectCollision &collision, RenderDevice &device) {
    RenderStates states;
    states.filter = std::max(1, scene.caps().textureFilterMode);
    states.mipmapFilter = scene.mipmapMode;
    states.addressing = deviceAddressing(collision.staticTextureAddressing);
    states.fog = scene.fog.on && collision.staticOption;
    states.normaliseNormals = scene.normaliseNormals;
    device.setWorld(Matrix::identity());
    for (TextureGroup &g : collision.world.groups) {
        bool textureSent = false;
        for (StaticPiece &p : g.pieces) {
            if (p.hidden || p.indices.empty())
                continue;
            if (!p.buffer) {
                const std::vector<uint32_t> indices(p.indices.begin(), p.indices.end());
                p.buffer = device.createBuffer(p.vertices, indices);
                if (!p.buffer)
                    continue;
            }
            if (!textureSent) {
                const bool keyed = scene.textures.isUsed(g.texture) && scene.textures[g.texture].colourKeyed;
                states.colourKey = keyed;
                device.setStates(states);
                device.setTexture(scene.textures.deviceTexture(g.texture, device));
                textureSent = true;
            }
            device.draw(*p.buffer, uint32_t(p.indices.size()));
            scene.indexesDrawn += int64_t(p.indices.size());
        }
    }
}

} // namespace engine3d::collision
