/*
 * Builds and draws one 3D frame. renderOnto walks the render-item list, culls each visible active
 * object against the camera with projectObject, records an Entry per object and groups meshes into
 * per-texture Buckets keyed by depth. It then opens a device frame, draws the backdrop, and runs a
 * Pass in four phases: opaque meshes bucket by bucket, ghosts far to near, after-depth-clear
 * objects near to far, and screen-locked objects under their own projection. Finally endFrame
 * writes the picture back. Pass remembers the last states and texture sent so repeats are not
 * re-sent. indexesDrawn accumulates over the pass.
 */
#include "engine3d/render_pass.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/display_device.h"
#include "sprites/image_table.h"

namespace engine3d {
namespace {

// The culling radius is widened by a quarter before testing. Radius 8 at largest scale 2 is tested
// as 8 × 1.25 × 2 = 20.
constexpr float kCullingMargin = 1.25f;
// Only objects at least this deep in view space are tested against the four screen sides. Nearer
// objects are tested against depth alone.
constexpr float kSideTestDepth = 100.0f;
// After-depth-clear objects whose depth key reaches this value are left out of the frame.
constexpr double kDepthClearCeiling = 19999999.9;

// One object taking part in this frame.
struct Entry {
    int32_t item = 0;
    int32_t object = 0;
    int order = 0; // position in the render list: later items win ties
    // View depth plus culling radius, clamped to 0 or above by renderOnto.
    double depthKey = 0;
};

struct Bucket {
    int32_t texture = 0;
    // The depth key of the first object seen with this texture, then averaged with each later one.
    double key = 0;
};

class Pass {
  public:
    Pass(Scene &scene, RenderDevice &device) : scene_(scene), device_(device) {}

    void run(const std::vector<Entry> &entries, const std::vector<Bucket> &buckets);

  private:
    void setupFrame();
    void drawEntry(const Entry &e, bool bucketOnly, int32_t texture, bool locked);
    void applyStates(const RenderStates &states);
    void applyTexture(int32_t texture);

    Scene &scene_;
    RenderDevice &device_;
    // Until the first send, applyStates always forwards the states, whatever the defaults in
    // sent_.
    bool statesSent_ = false;
    RenderStates sent_;
    bool textureSent_ = false;
    int32_t texture_ = 0;
    // Reused between objects; nodeWorlds fills it per object and meshes index it by their node.
    std::vector<Matrix> worlds_;
};

void Pass::applyStates(const RenderStates &states) {
    if (statesSent_ && states == sent_)
        return;
    device_.setStates(states);
    sent_ = states;
    statesSent_ = true;
}

void Pass::applyTexture(int32_t texture) {
    if (textureSent_ && texture == texture_)
        return;
    device_.setTexture(scene_.textures.deviceTexture(texture, device_));
    texture_ = texture;
    textureSent_ = true;
}

// The camera's viewport, or the whole screen when it has none.
Viewport sceneViewport(const Scene &scene) {
    Viewport viewport = scene.camera.viewport;
    // A zero or negative width or height falls back to the full screen with depth 0..1.
    if (viewport.width <= 0 || viewport.height <= 0)
        viewport = {0, 0, scene.screenWidth(), scene.screenHeight(), 0.0f, 1.0f};
    return viewport;
}

void Pass::setupFrame() {
    Camera &camera = scene_.camera;
    device_.setViewport(sceneViewport(scene_));
    device_.setProjection(camera.projection);
    device_.setView(camera.view);
    device_.setMaterials(scene_.materials);
    device_.setAmbientColour(scene_.ambientColour);
    device_.setFog(scene_.fog);
    // Lights are followed through the used-slot chain. Slots at or beyond maxLights are never
    // sent.
    for (int32_t slot = scene_.lights.head(); slot >= 0; slot = scene_.lights[slot].next) {
        if (slot >= device_.maxLights())
            continue;
        LightRecord &light = scene_.lights[slot];
        device_.setLight(slot, light.light);
        // enabled records the light's on flag, only for lights actually sent.
        light.enabled = light.light.on ? 1 : 0;
    }
    LightParameters off;
    off.on = false;
    // Every unused slot below maxLights is switched off, so a light deleted since the last frame
    // goes dark.
    for (int32_t slot = 0; slot < device_.maxLights(); ++slot)
        if (!scene_.lights.isUsed(slot))
            device_.setLight(slot, off);
}

void Pass::drawEntry(const Entry &e, bool bucketOnly, int32_t texture, bool locked) {
    ObjectRecord &o = scene_.object(e.object);
    const display::RenderItem &item = scene_.items->pool[e.item];
    scene_.nodeWorlds(e.object, worlds_);
    for (MeshNode &mesh : o.tree->meshes) {
        // In the opaque phase only meshes with the bucket's texture are drawn, so an object with
        // three textures is visited three times.
        if (bucketOnly && mesh.texture != texture)
            continue;
        if (!mesh.visible || !mesh.geometry || mesh.geometry->indices.empty())
            continue;
        // Colour keying from the texture applies only when its number is in use in the texture
        // table.
        const bool keyed = scene_.textures.isUsed(mesh.texture) && scene_.textures[mesh.texture].colourKeyed;
        RenderStates states = statesFor(scene_, item, keyed);
        if (locked)
            states.depthTest = states.depthWrite = false;
        applyStates(states);
        applyTexture(mesh.texture);
        Geometry &g = *mesh.geometry;
        // The device buffer is rebuilt whenever the geometry's version moved on. If creation
        // yields nothing, the mesh is skipped and retried on the next draw.
        if (!g.buffer || g.bufferVersion != g.version) {
            g.buffer = device_.createBuffer(g.vertices, g.indices);
            g.bufferVersion = g.version;
        }
        if (!g.buffer)
            continue;
        device_.setWorld(worlds_[size_t(mesh.node)]);
        device_.draw(*g.buffer, uint32_t(g.indices.size()));
        scene_.indexesDrawn += int64_t(g.indices.size());
    }
    // Marking the cache invalid makes the object's positions be recomputed next frame.
    o.worldCacheValid = false; // the per-frame drawn mark: positions are looked at afresh next frame
}

void Pass::run(const std::vector<Entry> &entries, const std::vector<Bucket> &buckets) {
    setupFrame();
    const auto items = [&](const Entry &e) -> const display::RenderItem & { return scene_.items->pool[e.item]; };
    const auto drawable = [&](const Entry &e) {
        const display::RenderItem &r = items(e);
        // Culled and screen-locked objects are left out of the first three phases; locked ones are
        // drawn only in the last.
        return !r.culled && !r.lockedToScreen;
    };
    // Opaque objects, one texture at a time, textures nearest first.
    for (const Bucket &bucket : buckets) {
        applyTexture(bucket.texture);
        for (const Entry &e : entries) {
            const display::RenderItem &r = items(e);
            if (drawable(e) && !r.ghost && !r.drawAfterDepthClear)
                drawEntry(e, true, bucket.texture, false);
        }
    }
    // Ghosts far to near, equal keys latest first.
    auto farFirst = [](const Entry &a, const Entry &b) {
        // A larger depth key draws first. On equal keys, the later list position draws first.
        return a.depthKey != b.depthKey ? a.depthKey > b.depthKey : a.order > b.order;
    };
    std::vector<Entry> ghosts;
    for (const Entry &e : entries)
        if (drawable(e) && items(e).ghost && !items(e).drawAfterDepthClear)
            ghosts.push_back(e);
    std::sort(ghosts.begin(), ghosts.end(), farFirst);
    for (const Entry &e : ghosts)
        drawEntry(e, false, 0, false);
    // Objects drawn after the depth buffer is cleared, near to far, equal keys latest first.
    std::vector<Entry> afterClear;
    for (const Entry &e : entries)
        if (drawable(e) && items(e).drawAfterDepthClear && e.depthKey < kDepthClearCeiling)
            afterClear.push_back(e);
    if (!afterClear.empty()) {
        // The depth buffer is cleared only when at least one such object will draw.
        device_.clearDepth();
        std::sort(afterClear.begin(), afterClear.end(), [](const Entry &a, const Entry &b) {
            return a.depthKey != b.depthKey ? a.depthKey < b.depthKey : a.order > b.order;
        });
        for (const Entry &e : afterClear)
            drawEntry(e, false, 0, false);
    }
    // Objects locked to the screen: their own projection, no view, always in front, far to near.
    std::vector<Entry> locked;
    for (const Entry &e : entries)
        if (items(e).lockedToScreen && items(e).positionZ > 0)
            locked.push_back(e);
    if (!locked.empty()) {
        std::sort(locked.begin(), locked.end(), [&](const Entry &a, const Entry &b) {
            const float za = items(a).positionZ, zb = items(b).positionZ;
            return za != zb ? za > zb : a.order > b.order;
        });
        Matrix projection;
        // Aspect is height over width, with the default field of view, near and far planes.
        projectionMatrix(kDefaultFieldOfView, float(scene_.screenHeight()) / float(scene_.screenWidth()), kDefaultNear,
                         kDefaultFar, projection);
        device_.setProjection(projection);
        device_.setView(Matrix::identity());
        // A depth range of 0..0 puts every fragment at depth 0.
        Viewport front{0, 0, scene_.screenWidth(), scene_.screenHeight(), 0.0f, 0.0f};
        device_.setViewport(front);
        for (const Entry &e : locked)
            drawEntry(e, false, 0, true);
        // Restores the camera's viewport, projection and view, and re-sends materials, fog and
        // lights, for any drawing after the pass.
        setupFrame();
    }
}

} // namespace

RenderStates statesFor(const Scene &scene, const display::RenderItem &item, bool colourKeyedTexture) {
    const display::DeviceCaps &caps = scene.caps();
    RenderStates s;
    // Blending needs both a ghost item and a device ghost mode. Depth writing is turned off for
    // every ghost item even when blending is not.
    const bool ghost = item.ghost && caps.ghostBlendMode != 0;
    s.depthTest = item.depthTest != 0;
    s.depthWrite = item.depthWrite != 0 && !item.ghost;
    if (ghost)
        s.blend = item.ghostMode == 1 && caps.ghostBlendPair != 0 ? caps.ghostBlendPair : caps.ghostBlendMode;
    s.colourKey = item.colourKeyTransparency != 0 || colourKeyedTexture;
    s.wireframe = item.wireframe != 0;
    s.cullBackFaces = item.backFaceCulling != 0;
    // Filtering on means at least linear (1), or the device's mode if higher. Filtering off means
    // point (0).
    s.filter = item.textureFiltering ? std::max(1, caps.textureFilterMode) : 0;
    s.mipmapFilter = scene.mipmapMode;
    s.addressing = item.textureAddressing;
    // Unlit overrides ambient. An item that is neither unlit nor ambient gets the material without
    // ambient (2).
    s.material = item.unlit ? 1 : item.ambient ? 0 : 2;
    s.fog = scene.fog.on && item.fog;
    s.normaliseNormals = scene.normaliseNormals;
    return s;
}

Projected projectObject(Scene &scene, const ObjectRecord &o, float sideDepth) {
    const display::RenderItem &r = scene.items->pool[o.renderItem];
    Projected p;
    float largest = 0;
    // Only positive scales count. When no scale is positive, the radius is 0.
    for (float s : {o.scale.x, o.scale.y, o.scale.z})
        if (s > 0)
            largest = std::max(largest, s);
    p.radius = float(o.cullingRadius) * kCullingMargin * largest;
    const Camera &camera = scene.camera;
    const Vec3 inView = transformPoint({r.positionX, r.positionY, r.positionZ}, camera.view);
    p.depth = inView.z;
    const Matrix &proj = camera.projection;
    // w is the projection's fourth column applied to the view-space point, the divisor for
    // perspective.
    const float w = inView.x * proj.m[0][3] + inView.y * proj.m[1][3] + inView.z * proj.m[2][3] + proj.m[3][3];
    const Vec3 clip = transformPoint(inView, proj);
    // With w at 0, x and y keep their Projected defaults.
    if (w != 0) {
        p.x = clip.x / w;
        p.y = clip.y / w;
    }
    // Converts the radius to normalised screen units: radius 20 with m[0][0] 1.5 at depth 100
    // gives 0.3.
    const float radiusAcross = p.depth != 0 ? p.radius * proj.m[0][0] / p.depth : 0.0f;
    if (p.depth >= sideDepth) {
        // Each screen side the whole sphere lies beyond adds one failed test.
        p.failedTests += p.x + radiusAcross < -1;
        p.failedTests += p.x - radiusAcross > 1;
        p.failedTests += p.y + radiusAcross < -1;
        p.failedTests += p.y - radiusAcross > 1;
    }
    // One failure each for lying wholly behind the camera and wholly past the far distance.
    p.failedTests += p.depth + p.radius < 0;
    p.failedTests += p.depth - p.radius > camera.farDistance;
    return p;
}

void renderScene(Scene &scene) {
    scene.indexesDrawn = 0;
    // No drawing unless more than one object is counted or the backdrop is active, and the display
    // is created and of a real kind.
    if ((scene.objects.count() <= 1 && !scene.backdrop.active) || !scene.display || !scene.display->created ||
        scene.display->kind == display::DeviceKind::None)
        return;
    renderOnto(scene, scene.display->backBuffer());
}

void renderOnto(Scene &scene, display::Surface &target) {
    // Reset again here because renderOnto can also be called directly.
    scene.indexesDrawn = 0;
    // Culling and the entries of this frame.
    std::vector<Entry> entries;
    std::vector<Bucket> buckets;
    int order = 0;
    for (int32_t index = scene.items->pool.head(); index >= 0; index = scene.items->pool[index].next, ++order) {
        display::RenderItem &r = scene.items->pool[index];
        // Every item starts the frame out of the scene; only items that become entries are marked
        // back in.
        r.inScene = 0;
        if (!r.visible || !r.is3dObject || !scene.objects.isUsed(r.owner))
            continue;
        ObjectRecord &o = scene.object(r.owner);
        if (!o.active || o.isStatic || !o.tree)
            continue;
        const Projected p = projectObject(scene, o, kSideTestDepth);
        // An object whose glueTarget is nonzero is never culled.
        r.culled = p.failedTests > 0 && o.glueTarget == 0 ? 1 : 0;
        r.depthKey = p.depth + p.radius;
        // The negated test also catches NaN, which becomes 0.
        if (!(r.depthKey >= 0))
            r.depthKey = 0;
        r.inScene = 1;
        entries.push_back({index, r.owner, order, r.depthKey});
        for (const MeshNode &mesh : o.tree->meshes) {
            // A bucket key averages the old key with each new depth, so later objects weigh more:
            // depths 10, 20, 30 give 15, then 22.5.
            auto at = std::find_if(buckets.begin(), buckets.end(),
                                   [&](const Bucket &b) { return b.texture == mesh.texture; });
            if (at == buckets.end())
                buckets.push_back({mesh.texture, r.depthKey});
            else
                at->key = (at->key + r.depthKey) / 2;
        }
    }
    if (entries.empty() && !scene.backdrop.active)
        return;
    RenderDevice *device = scene.renderDevice();
    if (!device)
        return;
    // A stable sort keeps first-seen order among buckets with equal keys.
    std::stable_sort(buckets.begin(), buckets.end(), [](const Bucket &a, const Bucket &b) { return a.key < b.key; });
    // Textures are refreshed from their images before the frame begins, so this frame draws the
    // current pictures.
    if (scene.images)
        for (const Bucket &b : buckets)
            scene.textures.refreshFromImage(b.texture, *scene.images);
    // If the frame cannot begin, nothing is drawn, endFrame is not called and previousAngles stays
    // as it was.
    if (!device->beginFrame(target))
        return;
    drawBackdrop(scene, *device, sceneViewport(scene));
    Pass(scene, *device).run(entries, buckets);
    device->endFrame(target);
    // The camera's angles are saved as previous only after a finished frame.
    scene.camera.previousAngles = scene.camera.angles;
}

} // namespace engine3d
