/*
 * Turns scene objects into detector objects and answers collision queries with them. sync builds
 * one detector object per mesh from the object's collision mode and places it by that mesh node's
 * world matrix. It keeps in shapes_ the geometry identity and a snapshot of the pose, so an
 * unchanged object is skipped. posed queues objects moved since the last test; refresh then syncs
 * only those, or every object when the scene is dirty or nothing has been tested yet, before
 * updating the detector. query reads detector partners, except for objects with a collision box,
 * which boxQuery tests against each other directly.
 */
#include "engine3d/collision/object_collision.h"

#include <algorithm>
#include <cmath>

#include "vm/machine.h"

namespace engine3d::collision {
namespace {

// Client ids carry the limb and the object slot: limb + slot x 100000.
constexpr int64_t kSlotFactor = 100000;

enum Mode {
    kNone = 0,
    kBox = 1,
    kSphere = 2,
    kCube = 3,
    kCylinder = 4,
    kCone = 5,
    kFlat = 6,
    kBoundingSphere = 51,
    kBoundingBox = 52,
    kTriangles = 99,
};

void setSize(ShapeSpec &spec, ShapeKind kind, double x, double y, double z) {
    spec.kind = kind;
    spec.size[0] = x;
    spec.size[1] = y;
    spec.size[2] = z;
}

// Shifts the object's local box by the position only, ignoring rotation; ordered keeps swapped
// corners valid.
Aabb boxOf(const ObjectRecord &o, const Vec3 &position) {
    const DVec3 at{position.x, position.y, position.z};
    return Aabb::ordered(DVec3{o.boxMin.x, o.boxMin.y, o.boxMin.z} + at,
                         DVec3{o.boxMax.x, o.boxMax.y, o.boxMax.z} + at);
}

} // namespace

bool shapeFor(const MeshNode &mesh, int mode, const Vec3 &size, ShapeSpec &out) {
    out = ShapeSpec{};
    // The bounds are gathered before the mode is looked at. The modes from kBox to kFlat ignore
    // them and take their sizes from size alone.
    BoundingBox bounds;
    if (mesh.geometry)
        for (const Vertex &v : mesh.geometry->vertices)
            bounds.add({v.x, v.y, v.z});
    const DVec3 low{bounds.min.x, bounds.min.y, bounds.min.z}, high{bounds.max.x, bounds.max.y, bounds.max.z};
    switch (mode) {
    case kBox:
        setSize(out, ShapeKind::Box, size.x, size.y, size.z);
        return true;
    case kSphere:
        setSize(out, ShapeKind::Sphere, size.x, 0, 0);
        return true;
    case kCube:
        setSize(out, ShapeKind::Box, size.x, size.x, size.x);
        return true;
    case kCylinder:
        setSize(out, ShapeKind::Cylinder, size.x, size.y, 0);
        return true;
    case kCone:
        setSize(out, ShapeKind::Cone, size.x, size.y, 0);
        return true;
    case kFlat:
        setSize(out, ShapeKind::Box, size.x, size.y, 1);
        return true;
    case kBoundingSphere: {
        // A mesh without vertices has empty bounds and gets no shape, so it ends up with handle 0.
        if (bounds.empty)
            return false;
        const DVec3 centre = (low + high) * 0.5;
        double radius = 0;
        for (const Vertex &v : mesh.geometry->vertices)
            radius = std::max(radius, (DVec3{v.x, v.y, v.z} - centre).length());
        // A mesh whose vertices all coincide has radius 0 and is given radius 1 instead.
        setSize(out, ShapeKind::Sphere, radius > 0 ? radius : 1.0, 0, 0);
        out.offset[0] = centre.x, out.offset[1] = centre.y, out.offset[2] = centre.z;
        return true;
    }
    case kBoundingBox: {
        if (bounds.empty)
            return false;
        const DVec3 extent = high - low, centre = (low + high) * 0.5;
        // A flat mesh gets a box a ten-thousandth of its largest extent thick.
        const double thinnest = std::max(std::max({extent.x, extent.y, extent.z}) * 1e-4, 1e-6);
        setSize(out, ShapeKind::Box, std::max(extent.x, thinnest), std::max(extent.y, thinnest),
                std::max(extent.z, thinnest));
        out.offset[0] = centre.x, out.offset[1] = centre.y, out.offset[2] = centre.z;
        return true;
    }
    case kTriangles:
        if (!mesh.geometry)
            return false;
        out.kind = ShapeKind::Triangles;
        for (const Vertex &v : mesh.geometry->vertices)
            out.vertices.insert(out.vertices.end(), {double(v.x), double(v.y), double(v.z)});
        out.indices.assign(mesh.geometry->indices.begin(), mesh.geometry->indices.end());
        return true;
    // Any other mode gives no shape, so the mesh keeps handle 0.
    default:
        return false;
    }
}

void ObjectCollision::reset() {
    detector.clear();
    shapes_.clear();
    tested_ = false;
    world.clear();
    automatic = true;
    boxCorrection = staticCorrection = staticHitPoint = {};
    staticTextureAddressing = 0;
    staticOption = false;
}

ObjectShapes &ObjectCollision::shapesOf(int32_t slot) {
    // Grows the table so every non-negative slot has an entry. The returned reference stays valid
    // only until the table grows again.
    if (size_t(slot) >= shapes_.size())
        shapes_.resize(size_t(slot) + 1);
    return shapes_[size_t(slot)];
}

void ObjectCollision::drop(ObjectShapes &shapes) {
    for (const Detector::Handle h : shapes.handles)
        detector.remove(h);
    shapes.handles.clear();
    shapes.geometry.clear();
    // Clearing tree and geometry makes the next sync's identity check fail, so the object is
    // rebuilt. Setting tested_ to false makes the next refresh go over every object.
    shapes.tree = nullptr;
    tested_ = false;
}

void ObjectCollision::released(int32_t slot) {
    // Slot 0 stands for the whole scene, so every object's shapes are dropped at once.
    if (slot == 0) {
        for (ObjectShapes &s : shapes_)
            drop(s);
        shapes_.clear();
        world.clear(); // the scene's textures go with its reset
        return;
    }
    if (size_t(slot) < shapes_.size()) {
        drop(shapes_[size_t(slot)]);
        shapes_[size_t(slot)] = ObjectShapes{};
    }
    world.disown(slot);
}

void ObjectCollision::invalidate(int32_t slot) {
    drop(shapesOf(slot));
    // With sceneDirty set, the next refresh syncs every object instead of only the queued ones.
    scene_.sceneDirty = true;
}

bool ObjectCollision::takesPart(int32_t slot) {
    if (!scene_.objects.isUsed(slot))
        return false;
    const ObjectRecord &o = scene_.object(slot);
    // Objects with a collision box stay out of the detector; query sends them to boxQuery.
    return o.tree && o.collisionEnabled && !o.isStatic && !o.hasCollisionBox && !scene_.itemOf(o).lockedToScreen;
}

// Compares the snapshot taken by the last sync with the current frame tree. Of the limbs, only the
// first one's transform is compared.
bool ObjectCollision::samePose(const ObjectShapes &shapes, const ObjectRecord &o) const {
    const FrameTree &tree = *o.tree;
    if (o.glueTarget != 0 || shapes.locals.size() != tree.nodes.size() || !(shapes.pivot == tree.pivot) ||
        !(shapes.rootPose == tree.rootPose))
        return false; // a glued object follows another: placed afresh every time
    if (!o.limbs.empty() && !(shapes.limbOffset == o.limbs[0].offset && shapes.limbRotation == o.limbs[0].rotation &&
                              shapes.limbScale == o.limbs[0].scale))
        return false;
    for (size_t k = 0; k < tree.nodes.size(); ++k)
        if (!(shapes.locals[k] == tree.nodes[k].local))
            return false;
    return true;
}

// Builds the object's detector objects again when what they were made from changed, and places
// them by the MeshNodes' world matrices when its pose changed.
void ObjectCollision::sync(int32_t slot) {
    ObjectShapes &shapes = shapesOf(slot);
    if (!takesPart(slot)) {
        if (!shapes.handles.empty())
            drop(shapes);
        return;
    }
    ObjectRecord &o = scene_.object(slot);
    const FrameTree &tree = *o.tree;
    // A hidden mesh, or one without geometry, is recorded as null with version 0. Showing, hiding
    // or editing a mesh therefore changes the identity and forces a rebuild.
    bool same = shapes.tree == &tree && shapes.mode == o.collisionMode && shapes.size == o.collisionSize &&
                shapes.geometry.size() == tree.meshes.size();
    for (size_t k = 0; same && k < tree.meshes.size(); ++k) {
        const MeshNode &mesh = tree.meshes[k];
        const bool shown = mesh.visible && mesh.geometry;
        same = shapes.geometry[k].first == (shown ? mesh.geometry.get() : nullptr) &&
               shapes.geometry[k].second == (shown ? mesh.geometry->version : 0);
    }
    if (same && samePose(shapes, o))
        return;
    std::vector<Matrix> worlds;
    scene_.nodeWorlds(slot, worlds);
    shapes.locals.clear();
    for (const FrameNode &node : tree.nodes)
        shapes.locals.push_back(node.local);
    shapes.pivot = tree.pivot;
    shapes.rootPose = tree.rootPose;
    if (!o.limbs.empty()) {
        shapes.limbOffset = o.limbs[0].offset;
        shapes.limbRotation = o.limbs[0].rotation;
        shapes.limbScale = o.limbs[0].scale;
    }
    // Only the pose changed, so each mesh's detector object is just moved. This relies on handles
    // having one entry per mesh, in the order of tree.meshes.
    if (same) {
        for (size_t k = 0; k < tree.meshes.size(); ++k)
            detector.place(shapes.handles[k], worlds[size_t(tree.meshes[k].node)]);
        return;
    }
    for (const Detector::Handle h : shapes.handles)
        detector.remove(h);
    shapes.handles.clear();
    shapes.geometry.clear();
    shapes.tree = &tree;
    shapes.mode = o.collisionMode;
    shapes.size = o.collisionSize;
    for (size_t k = 0; k < tree.meshes.size(); ++k) {
        const MeshNode &mesh = tree.meshes[k];
        const bool shown = mesh.visible && mesh.geometry;
        shapes.geometry.emplace_back(shown ? mesh.geometry.get() : nullptr, shown ? mesh.geometry->version : 0);
        ShapeSpec spec;
        Detector::Handle handle = 0;
        // A mesh that is not shown, or has no shape for the mode, keeps handle 0, so handles stays
        // aligned with tree.meshes.
        if (shown && shapeFor(mesh, o.collisionMode, o.collisionSize, spec))
            handle = detector.add(int64_t(mesh.limb) + int64_t(slot) * kSlotFactor, spec, worlds[size_t(mesh.node)]);
        shapes.handles.push_back(handle);
    }
}

void ObjectCollision::posed(int32_t slot, bool wasDirty) {
    // A slot is queued only when the scene was clean, the detector has been tested, the slot is in
    // use and nothing is glued to the object. In every other case nothing is queued.
    if (wasDirty || !tested_ || !scene_.objects.isUsed(slot) || scene_.object(slot).gluedToThis > 0)
        return; // the next query looks at every object
    posed_.push_back(slot);
    // The queued slot covers this move, so the scene counts as clean again.
    scene_.sceneDirty = false;
}

void ObjectCollision::refresh() {
    // Incremental path: only the queued slots are synced, and update tests again only the detector
    // objects that were added or placed.
    if (!scene_.sceneDirty && tested_) {
        for (const int32_t slot : posed_)
            sync(slot);
        posed_.clear();
        detector.update();
        return;
    }
    posed_.clear();
    scene_.sceneDirty = false;
    for (int32_t slot = scene_.objects.head(); slot >= 0; slot = scene_.objects[slot].next)
        if (slot > 0)
            sync(slot);
    // Slots freed without released still hold detector objects; dropping them here stops them from
    // reporting.
    for (size_t slot = 1; slot < shapes_.size(); ++slot)
        if (!shapes_[slot].handles.empty() && !scene_.objects.isUsed(int32_t(slot)))
            drop(shapes_[slot]);
    detector.update();
    tested_ = true;
}

int32_t ObjectCollision::query(int32_t slot, int32_t other) {
    if (!automatic || other == slot)
        return 0; // an object never collides with itself
    const ObjectRecord &o = scene_.object(slot);
    const display::RenderItem &item = scene_.itemOf(o);
    if (item.lockedToScreen || !o.collisionEnabled)
        return 0;
    if (other > 0) {
        const ObjectRecord &target = scene_.object(other);
        if (scene_.itemOf(target).lockedToScreen || !target.collisionEnabled)
            return 0;
    }
    if (o.hasCollisionBox)
        return boxQuery(slot, other);
    // refresh runs before shapesOf below because sync can grow shapes_.
    refresh();
    int32_t lastHit = 0;
    bool hitOther = false;
    for (const Detector::Handle h : shapesOf(slot).handles)
        detector.partners(h, [&](int64_t client) {
            // Integer division drops the limb, so client 700003 gives slot 7.
            const int32_t hit = int32_t(client / kSlotFactor);
            if (hit == slot)
                return; // limbs of one object do not collide with each other
            hitOther = hitOther || hit == other;
            lastHit = hit;
        });
    if (other > 0)
        return hitOther ? 1 : 0;
    // With no target, the result is the user number of the last partner reported. It is 0 when
    // there was none or when that slot is no longer in use.
    return lastHit > 0 && scene_.objects.isUsed(lastHit) ? scene_.object(lastHit).userNumber : 0;
}

int32_t ObjectCollision::boxQuery(int32_t slot, int32_t other) {
    boxCorrection = {};
    const auto collide = [&](int32_t a, int32_t b) {
        boxCorrection = {};
        const ObjectRecord &first = scene_.object(a), &second = scene_.object(b);
        const Matrix worldA = scene_.worldOf(a), worldB = scene_.worldOf(b);
        const Vec3 atA = worldA.translationRow(), atB = worldB.translationRow();
        if (first.collisionBoxAxisAligned && second.collisionBoxAxisAligned) {
            // Axis-aligned boxes ignore rotation. Under strict overlap both ways out are nonzero,
            // so a zero push means no strict overlap.
            const DVec3 push = separation(boxOf(first, atA), boxOf(second, atB));
            if (push == DVec3{})
                return false;
            boxCorrection = push;
            return true;
        }
        // The rows of the world matrix's rotation part serve as the box axes, following the
        // row-vector convention; the box centre is turned by them before the translation is added.
        // This path leaves boxCorrection at zero.
        const auto oriented = [&](const ObjectRecord &o, const Matrix &world) {
            const Matrix turn = rotationPart(world);
            const Aabb box = boxOf(o, {});
            OrientedBox out;
            const Vec3 centre = transformPoint(o.boxCentre, turn) + world.translationRow();
            out.centre = {centre.x, centre.y, centre.z};
            out.half = (box.max - box.min) * 0.5;
            for (int k = 0; k < 3; ++k)
                out.axes[k] = {turn.m[k][0], turn.m[k][1], turn.m[k][2]};
            return out;
        };
        return overlapStrictly(oriented(first, worldA), oriented(second, worldB));
    };
    if (other > 0)
        return scene_.object(other).hasCollisionBox && collide(slot, other) ? 1 : 0;
    // Every other object with a box, in the order of the render table.
    std::vector<std::pair<int32_t, int32_t>> candidates;
    for (int32_t s = scene_.objects.head(); s >= 0; s = scene_.objects[s].next) {
        if (s <= 0 || s == slot)
            continue;
        const ObjectRecord &c = scene_.object(s);
        if (c.hasCollisionBox && c.collisionEnabled && !scene_.itemOf(c).lockedToScreen)
            candidates.emplace_back(c.renderItem, s);
    }
    // Sorting the (render item, slot) pairs puts the candidates in render-item order first.
    std::sort(candidates.begin(), candidates.end());
    int32_t found = 0;
    DVec3 correction;
    for (const auto &[item, s] : candidates)
        if (collide(slot, s)) {
            found = scene_.object(s).userNumber;
            correction = boxCorrection;
        }
    boxCorrection = found ? correction : DVec3{};
    return found;
}

ObjectCollision *collisionOf(const vm::Machine &m) {
    return m.families.get<ObjectCollision>();
}

} // namespace engine3d::collision
