/*
 * Keeps the tables of one machine's 3D scene and the transforms derived from them. reset() empties
 * every table, reserves slot 0 of the object and mesh pools and remakes light 0. createObject()
 * ties a new object slot to a render item, builds its root matrix and measures it; deleteObject()
 * undoes each of these steps. The transform methods derive root, limb and glued world matrices
 * from the records. Any change sets sceneDirty, and any transform change clears the object's
 * worldCacheValid. The render device is made only when renderDevice() is first asked for it.
 */
#include "engine3d/scene.h"

#include <algorithm>
#include <cmath>

#include "display/display_device.h"
#include "sprites/image_table.h"
#include "vm/machine.h"

namespace engine3d {
namespace {

// The pool starts and margin go to the SlotPool constructors; each NumberMap is sized one past its
// largest number so that a number indexes it directly.
constexpr int kObjectPoolStart = 2, kMeshPoolStart = 2, kLightPoolStart = 8, kPoolMargin = 4;
constexpr int kMaxLightNumber = 65535;
constexpr int kMaxMatrixNumber = 65535;
// The error codes textureOfImage() raises for an out-of-range image number and for a number with
// no loaded image.
constexpr int kBadImage = 501, kNoImage = 502;

// Rounds down and adds one, so 2.3 gives 3 and 4.0 gives 5; the clamp to 1e9 keeps huge values
// inside int range before the conversion.
int truncatedPlusOne(float value) {
    return int(std::floor(std::min(value, 1e9f))) + 1;
}

} // namespace

// Starts with the scene's own render table, so objects can be made without sprites; reset() then
// sets up slot 0, light 0 and the camera.
Scene::Scene(vm::Machine &m)
    : machine(m), objects(kObjectPoolStart, kPoolMargin), objectMap(size_t(kMaxObjectNumber) + 1),
      meshes(kMeshPoolStart, kPoolMargin), meshMap(size_t(kMaxMeshNumber) + 1), lights(kLightPoolStart, kPoolMargin),
      lightMap(size_t(kMaxLightNumber) + 1), matrixMap(size_t(kMaxMatrixNumber) + 1), items(&ownItems_) {
    reset();
}

Scene::~Scene() = default;

Scene *sceneOf(const vm::Machine &m) {
    return m.families.get<Scene>();
}

int Scene::screenWidth() const {
    // Falls back to 640x480 until a display has been created, so the camera reset in reset() still
    // gets a size.
    return display && display->created ? display->screenWidth : 640;
}

int Scene::screenHeight() const {
    return display && display->created ? display->screenHeight : 480;
}

// The walk over used slots must come before objects.clear(), which drops the slot list; slot 0 is
// skipped because it never owns a render item.
void Scene::reset() {
    // Render items are freed one by one: the table is the sprites' as well.
    for (int32_t slot = objects.head(); slot >= 0; slot = objects[slot].next)
        if (slot > 0 && objects[slot].renderItem > 0)
            items->free(objects[slot].renderItem);
    objects.clear();
    objectMap.clear();
    meshes.clear();
    meshMap.clear();
    textures.clear();
    lights.clear();
    lightMap.clear();
    matrixMap.clear();
    backdrop = Backdrop{}; // its texture went with the table
    shapes_.clear();
    // Taking slot 0 at once means every real object and mesh gets a slot above 0, which
    // createObject() and deleteObject() rely on when they treat slot <= 0 as none.
    objects.allocate(); // slot 0: never an object
    meshes.allocate();
    animated.clear();
    camera.reset(screenWidth(), screenHeight());
    materials = Materials{};
    ambientColour = 0xFFFFFF;
    fog = FogParameters{};
    normaliseNormals = false;
    globalWireframe = false;
    mipmapMode = 0;
    objectsMadeThisRun = false;
    indexesDrawn = 0;
    // Light number 0 is mapped to the first light slot and given the default light; if the
    // allocation fails, no light 0 exists.
    const int32_t light = lights.allocate();
    if (light >= 0) {
        lights[light].inUse = 1;
        lights[light].light = defaultLight();
        lightMap.set(0, light);
    }
    sceneDirty = true;
}

// ---- objects ------------------------------------------------------------------------------------

std::unique_ptr<FrameTree> Scene::treeFromMesh(const MeshRecord &mesh, int32_t texture) {
    return treeFromGeometry(geometryFromMesh(mesh), texture);
}

std::unique_ptr<FrameTree> Scene::treeFromGeometry(std::shared_ptr<Geometry> geometry, int32_t texture) {
    auto tree = std::make_unique<FrameTree>();
    MeshNode node;
    node.geometry = std::move(geometry);
    node.texture = texture;
    tree->meshes.push_back(std::move(node));
    return tree;
}

std::shared_ptr<Geometry> Scene::shapeGeometry(const std::string &key, const std::function<MeshRecord()> &make) {
    // operator[] inserts an empty weak pointer for a new key, and lock() gives nullptr when the
    // key is new or its geometry has been freed.
    if (auto found = shapes_[key].lock())
        return found;
    // Forget shapes no object draws any more, now and then, so the cache stays as small as the scene.
    if (shapes_.size() > 64 && (shapes_.size() & (shapes_.size() - 1)) == 0)
        std::erase_if(shapes_, [](const auto &entry) { return entry.second.expired(); });
    auto geometry = geometryFromMesh(make());
    geometry->sharedShape = true;
    shapes_[key] = geometry;
    return geometry;
}

// Size and culling radius use the whole tree: a box from (-1,-1,-1) to (1,1,1) has half-diagonal
// sqrt(12)/2 ≈ 1.73, so cullingRadius becomes 2. The extents and box use only the first mesh and
// are left unchanged when it is empty.
void Scene::measure(ObjectRecord &o) {
    const BoundingBox box = o.tree->bounds();
    const Vec3 centre = box.empty ? Vec3{} : (box.min + box.max) * 0.5f;
    const float radius = o.tree->radiusAround(centre);
    const float halfDiagonal = box.empty ? 0.0f : length(box.max - box.min) * 0.5f;
    o.size = truncatedPlusOne(radius);
    o.centre = centre;
    o.cullingRadius = truncatedPlusOne(halfDiagonal);
    const BoundingBox first = o.tree->firstMeshBounds();
    if (!first.empty) {
        o.width = std::fabs(first.max.x - first.min.x);
        o.height = std::fabs(first.max.y - first.min.y);
        o.depth = std::fabs(first.max.z - first.min.z);
        o.boxMin = first.min;
        o.boxMax = first.max;
        o.boxCentre = (first.min + first.max) * 0.5f;
    }
}

int32_t Scene::createObject(int number, std::unique_ptr<FrameTree> tree, int collisionMode, const Vec3 &collisionSize) {
    // A slot is taken only for number 0 or a valid number with a tree; on failure the tree's
    // texture references are released, because the caller handed them over.
    const int32_t slot = (number == 0 || validObject(number)) && tree ? objects.allocate() : -1;
    if (slot <= 0) {
        if (tree)
            releaseTree(*tree);
        return 0;
    }
    // If no render item is free, the object slot is given back, so nothing is left half-made.
    const int32_t item = items->allocate();
    if (item <= 0) {
        if (tree)
            releaseTree(*tree);
        objects.free(slot);
        return 0;
    }
    ObjectRecord &o = objects[slot];
    o.limbs.assign(kInitialLimbCapacity, LimbRecord{});
    o.tree = std::move(tree);
    o.active = 1;
    o.reserved = 1;
    o.userNumber = number;
    o.collisionEnabled = 1;
    // The render item must be set before rebuildRoot(), which reads the position from it.
    o.renderItem = item;
    display::RenderItem &r = items->pool[item];
    r.visible = 1;
    r.is3dObject = 1;
    r.owner = slot;
    LimbRecord &root = o.limbs[0];
    root.exists = 1;
    root.visible = 1;
    root.linked = 1;
    o.limbCount = int32_t(o.tree->nodes.size());
    if (number != 0)
        objectMap.set(size_t(number), slot);
    rebuildRoot(o);
    measure(o);
    o.collisionMode = collisionMode;
    o.collisionSize = collisionSize;
    // With an object centred at the origin and size 3, the auto camera moves to (0, 1.5, -6); the
    // min keeps its z at -2 or less.
    if (camera.autoCamera) {
        const float size = float(o.size);
        camera.position = {o.centre.x, o.centre.y + size / 2, std::min(o.centre.z - 2 * size, -2.0f)};
        camera.target = o.centre;
        camera.mode = Camera::LookAt;
        camera.rebuildView();
    }
    // firstObjectMade runs once per run, because reset() clears objectsMadeThisRun.
    if (!objectsMadeThisRun) {
        objectsMadeThisRun = true;
        if (firstObjectMade)
            firstObjectMade();
    }
    sceneDirty = true;
    return slot;
}

void Scene::releaseTree(FrameTree &tree) {
    // Each texture slot is zeroed after its release, so a second release of the same tree releases
    // nothing again.
    for (MeshNode &mesh : tree.meshes) {
        textures.release(mesh.texture);
        mesh.texture = 0;
    }
}

void Scene::deleteObject(int32_t slot) {
    if (slot <= 0 || !objects.isUsed(slot))
        return;
    // Gluing to 0 first takes this object off its target's gluedToThis count; the full scan for
    // objects glued to this one runs only when that count is above zero.
    glue(slot, 0, 0);
    if (objects[slot].gluedToThis > 0)
        for (int32_t other = objects.head(); other >= 0; other = objects[other].next)
            if (objects[other].glueTarget == slot)
                glue(other, 0, 0);
    unlistAnimated(slot);
    ObjectRecord &o = objects[slot];
    if (o.tree)
        releaseTree(*o.tree);
    for (LimbRecord &limb : o.limbs) {
        textures.release(limb.rawMeshTexture);
        textures.release(limb.colourTexture);
    }
    const int number = o.userNumber;
    if (o.renderItem > 0)
        items->free(o.renderItem);
    // The number is cleared only while it still maps to this slot.
    if (validObject(number) && objectMap[size_t(number)] == slot)
        objectMap.set(size_t(number), 0);
    objects.free(slot);
    sceneDirty = true;
}

int32_t Scene::cloneObject(int number, int32_t source) {
    const ObjectRecord &from = objects[source];
    auto tree = std::make_unique<FrameTree>();
    // The copied MeshNodes hold the same texture slots, so each gets one more counted reference
    // before createObject() takes the tree over.
    tree->nodes = from.tree->nodes;
    tree->meshes = from.tree->meshes; // geometry shared (copied before a change)
    tree->pivot = from.tree->pivot;
    for (const MeshNode &mesh : tree->meshes)
        textures.addReference(mesh.texture);
    const int32_t slot = createObject(number, std::move(tree), 52, {});
    if (!slot)
        return 0;
    ObjectRecord &o = objects[slot];
    // The source is looked up again because allocating the new slot may have grown the pool and
    // moved `from`.
    const ObjectRecord &src = objects[source]; // the pool may have grown
    o.angles = src.angles;
    o.scale = src.scale;
    o.rotationOrder = src.rotationOrder;
    o.freeOrientation = src.freeOrientation;
    o.orientation = src.orientation;
    o.collisionEnabled = src.collisionEnabled;
    o.size = src.size;
    o.centre = src.centre;
    o.cullingRadius = src.cullingRadius;
    o.width = src.width;
    o.height = src.height;
    o.depth = src.depth;
    o.rotatedBox = src.rotatedBox;
    o.boxMin = src.boxMin;
    o.boxMax = src.boxMax;
    o.boxCentre = src.boxCentre;
    o.hasCollisionBox = src.hasCollisionBox;
    o.collisionBoxAxisAligned = src.collisionBoxAxisAligned;
    o.limbCount = src.limbCount;
    o.limbs.resize(src.limbs.size());
    // Only existence, visibility and the image a limb was textured from are copied; limb-owned
    // texture slots stay 0, so their reference counts stay right. Each limb above 0 gets its
    // offset from its node's translation, and only the root stays linked.
    for (size_t k = 0; k < src.limbs.size(); ++k) {
        const LimbRecord &l = src.limbs[k];
        LimbRecord &c = o.limbs[k];
        c = LimbRecord{};
        c.exists = l.exists;
        c.visible = l.visible;
        c.textureImage = l.textureImage;
        c.textureImageSlot = l.textureImageSlot;
        const int node = o.tree->nodeOf(int(k));
        if (k > 0 && node >= 0)
            c.offset = o.tree->nodes[size_t(node)].local.translationRow();
        c.linked = k == 0 ? 1 : 0;
    }
    rebuildRoot(o);
    return slot;
}

// ---- transforms ---------------------------------------------------------------------------------

Matrix Scene::rotationOf(const ObjectRecord &o) const {
    // In free orientation the rotation is the inverse of `orientation`; an orientation that cannot
    // be inverted gives the identity.
    if (o.freeOrientation) {
        Matrix inverse;
        if (inverseAffine(o.orientation, inverse))
            return inverse;
        return Matrix::identity();
    }
    return eulerRotation(o.angles.x * kDegreesToRadians, o.angles.y * kDegreesToRadians, o.angles.z * kDegreesToRadians,
                         o.rotationOrder);
}

void Scene::rebuildRoot(ObjectRecord &o) {
    if (!o.tree)
        return;
    Matrix rotation;
    if (o.freeOrientation && !inverseAffine(o.orientation, rotation))
        return; // an orientation that cannot be inverted leaves the root as it is
    if (!o.freeOrientation)
        rotation = rotationOf(o);
    // S x R x T written out: each row of R scaled by its axis, the position as the fourth row.
    const display::RenderItem &r = items->pool[o.renderItem];
    Matrix &root = o.tree->nodes[0].local;
    const float scale[3] = {o.scale.x, o.scale.y, o.scale.z};
    // Row i of the rotation is scaled by axis i: with scale (2,1,1) only the first row doubles.
    // The fourth column is zeroed and the position, read from the render item, becomes the fourth
    // row.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            root.m[i][j] = rotation.m[i][j] * scale[i];
        root.m[i][3] = 0.0f;
    }
    root.m[3][0] = r.positionX;
    root.m[3][1] = r.positionY;
    root.m[3][2] = r.positionZ;
    root.m[3][3] = 1.0f;
    o.worldCacheValid = false;
    sceneDirty = true;
}

namespace {
Matrix limbMatrix(const LimbRecord &limb, int order) {
    // Row-vector order: scale first, then rotation in the object's rotation order, then the
    // offset.
    return Matrix::scaling(limb.scale.x, limb.scale.y, limb.scale.z) *
           eulerRotation(limb.rotation.x * kDegreesToRadians, limb.rotation.y * kDegreesToRadians,
                         limb.rotation.z * kDegreesToRadians, order) *
           Matrix::translation(limb.offset.x, limb.offset.y, limb.offset.z);
}
} // namespace

void Scene::rebuildLimb(ObjectRecord &o, int limb) {
    // Limb 0 is left out here; its transform goes into the combined matrices through
    // limbZeroTransform().
    if (limb <= 0 || size_t(limb) >= o.limbs.size())
        return;
    const int node = o.tree->nodeOf(limb);
    // Only nodes above 0 are written, so the root node built by rebuildRoot() is never replaced.
    if (node > 0)
        o.tree->nodes[size_t(node)].local = limbMatrix(o.limbs[size_t(limb)], o.rotationOrder);
    o.worldCacheValid = false;
    sceneDirty = true;
}

Matrix Scene::limbZeroTransform(const ObjectRecord &o) const {
    const LimbRecord &root = o.limbs[0];
    // The default limb 0 (no offset or rotation, unit scale) gives the identity without building
    // three matrices.
    if (root.offset == Vec3{} && root.rotation == Vec3{} && root.scale == Vec3{1, 1, 1})
        return Matrix::identity();
    return limbMatrix(root, o.rotationOrder);
}

Matrix Scene::worldOf(int32_t slot) {
    const ObjectRecord &o = objects[slot];
    const Matrix own = o.tree->nodes[0].local;
    const int32_t target = o.glueTarget;
    // A missing, freed or self target leaves the object at its own root transform.
    if (target <= 0 || !objects.isUsed(target) || target == slot)
        return own;
    // The target's limb from its own transform: glue does not chain.
    const ObjectRecord &t = objects[target];
    const int node = t.tree->nodeOf(o.glueLimb);
    if (node < 0)
        return own;
    std::vector<Matrix> combined;
    // The target's limb matrix comes from the target's root matrix, not from its worldOf(), so
    // only one level of glue is applied.
    t.tree->combinedMatrices(t.tree->nodes[0].local, limbZeroTransform(t), combined);
    return own * combined[size_t(node)];
}

void Scene::nodeWorlds(int32_t slot, std::vector<Matrix> &out) {
    const ObjectRecord &o = objects[slot];
    o.tree->combinedMatrices(worldOf(slot), limbZeroTransform(o), out);
}

void Scene::refreshLimbWorld(int32_t slot) {
    ObjectRecord &o = objects[slot];
    if (o.worldCacheValid)
        return;
    std::vector<Matrix> worlds;
    nodeWorlds(slot, worlds);
    for (size_t limb = 0; limb < o.limbs.size(); ++limb) {
        LimbRecord &l = o.limbs[limb];
        // Limbs that do not exist or have no node keep their last world position and direction.
        const int node = l.exists ? o.tree->nodeOf(int(limb)) : -1;
        if (node < 0)
            continue;
        const Matrix &c = worlds[size_t(node)];
        l.worldPosition = c.translationRow();
        float yaw = 0, pitch = 0;
        // The direction is the node's +Z axis turned into yaw and pitch and stored as (pitch, yaw,
        // 0).
        yawPitchTowards(transformDirection({0, 0, 1}, c), yaw, pitch);
        l.worldDirection = {pitch, yaw, 0};
    }
    o.worldCacheValid = true;
}

void Scene::glue(int32_t slot, int32_t target, int limb) {
    ObjectRecord &o = objects[slot];
    // The old target's count is lowered only while that target is still in use.
    if (o.glueTarget > 0 && objects.isUsed(o.glueTarget))
        --objects[o.glueTarget].gluedToThis;
    o.glueTarget = target;
    o.glueLimb = limb;
    if (target > 0)
        ++objects[target].gluedToThis;
    o.worldCacheValid = false;
    sceneDirty = true;
}

// ---- limbs and textures -------------------------------------------------------------------------

void Scene::makeRoomForLimb(ObjectRecord &o, int limb) {
    size_t capacity = std::max<size_t>(o.limbs.size(), kInitialLimbCapacity);
    // Doubles until the margin fits: with 32 entries, limb 30 needs 34, so the array grows to 64.
    // The array never shrinks.
    while (size_t(limb) + kLimbCapacityMargin > capacity)
        capacity *= 2;
    if (capacity != o.limbs.size())
        o.limbs.resize(capacity);
}

void Scene::setLimbTexture(ObjectRecord &o, int limb, int32_t texture) {
    for (MeshNode &mesh : o.tree->meshes) {
        if (mesh.limb != limb)
            continue;
        // The new reference is added before the old one is released, so giving a mesh the texture
        // it already has never drops that texture's count to zero in between.
        textures.addReference(texture);
        textures.release(mesh.texture);
        mesh.texture = texture;
    }
    sceneDirty = true;
}

int32_t Scene::textureOfImage(int imageNumber, int32_t *imageSlot) {
    if (imageNumber < 0 || imageNumber > 65535) {
        vm::raise(machine, kBadImage);
        return -1;
    }
    // The slot output is zeroed only after the range check, so a raised 501 leaves it untouched.
    if (imageSlot)
        *imageSlot = 0;
    if (imageNumber == 0)
        return 0;
    // Without an image table the slot is 0, which raises 502 before `images` is dereferenced.
    const int32_t slot = images ? images->slotOf(imageNumber) : 0;
    if (slot <= 0 || !images->isUsed(slot) || !(*images)[slot].inUse) {
        vm::raise(machine, kNoImage);
        return -1;
    }
    if (imageSlot)
        *imageSlot = slot;
    return textures.fromImage(*images, slot);
}

// ---- animated objects ---------------------------------------------------------------------------

void Scene::listAnimated(int32_t slot) {
    ObjectRecord &o = objects[slot];
    // The listed flag keeps each slot in `animated` at most once, and unlistAnimated() checks it
    // before it searches the list.
    if (o.animation.listed)
        return;
    o.animation.listed = true;
    animated.push_back(slot);
}

void Scene::unlistAnimated(int32_t slot) {
    ObjectRecord &o = objects[slot];
    if (!o.animation.listed)
        return;
    o.animation.listed = false;
    animated.erase(std::remove(animated.begin(), animated.end(), slot), animated.end());
}

const display::DeviceCaps &Scene::caps() const {
    return display ? display->caps() : capsWithoutDisplay;
}

RenderDevice *Scene::renderDevice() {
    // makeDevice is called at most once: if it returns nullptr, deviceTried stops every later call
    // from trying again.
    if (!device && !deviceTried && makeDevice) {
        deviceTried = true;
        device = makeDevice();
    }
    return device.get();
}

} // namespace engine3d
