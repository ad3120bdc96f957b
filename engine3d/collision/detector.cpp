/*
 * Keeps Bullet collision objects, built from shape specs, under small integer handles and tracks
 * which of them touch. add builds a shape (or refuses one without surface or extent), takes a
 * freed handle or a new one, and places it. place sets the transform and marks the entry as moved.
 * update clears and re-finds partners only for moved entries, using a broadphase box query widened
 * by kTouchTolerance and then an exact contact pair test. Partner lists are kept symmetric, and
 * test runs update and reports each touching pair once.
 */
#include "engine3d/collision/detector.h"

#include <btBulletCollisionCommon.h>

#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine3d/collision/geometry.h"

namespace engine3d::collision {
namespace {

// A shape with what it keeps alive (the triangle arrays a mesh shape reads in place).
struct BuiltShape {
    // vertices and indices are owned here because the triangle array reads them in place through
    // raw pointers. They must not be resized while mesh exists.
    std::unique_ptr<btCollisionShape> shape;
    std::vector<double> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    bool uniformScale = false; // spheres grow by the largest scale of their transform
    // A local offset from the placement origin, applied through the full matrix in place.
    btVector3 offset{0, 0, 0};
    // The scaling last given to the shape, so place calls setLocalScaling only when it changes.
    btVector3 scaling{1, 1, 1};
};

bool finiteAll(const double *v, int n) {
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(v[k]))
            return false;
    return true;
}

std::unique_ptr<BuiltShape> buildTriangles(const ShapeSpec &spec) {
    auto built = std::make_unique<BuiltShape>();
    const size_t vertexCount = spec.vertices.size() / 3;
    // The t + 2 bound drops trailing indices. With 7 indices, triangles start at 0 and 3, and
    // index 6 is ignored.
    for (size_t t = 0; t + 2 < spec.indices.size(); t += 3) {
        const uint32_t a = spec.indices[t], b = spec.indices[t + 1], c = spec.indices[t + 2];
        // A triangle with an out-of-range corner is skipped, not the whole mesh.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        const DVec3 pa = DVec3::at(spec.vertices, a), pb = DVec3::at(spec.vertices, b),
                    pc = DVec3::at(spec.vertices, c);
        if (!hasArea(pa, pb, pc))
            continue; // zero-area and non-finite triangles have no surface to hit
        for (const uint32_t corner : {a, b, c})
            built->indices.push_back(int(corner));
    }
    // When no triangle survives there is no shape, and add then returns handle 0.
    if (built->indices.empty())
        return nullptr;
    // The whole vertex array is kept, unused vertices included, so the kept indices still refer to
    // the original numbering.
    built->vertices = spec.vertices;
    btIndexedMesh part;
    part.m_numTriangles = int(built->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char *>(built->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = int(vertexCount);
    part.m_vertexBase = reinterpret_cast<const unsigned char *>(built->vertices.data());
    part.m_vertexStride = 3 * sizeof(double);
    // These types match how the arrays are stored: int indices and double coordinates.
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_DOUBLE;
    built->mesh = std::make_unique<btTriangleIndexVertexArray>();
    built->mesh->addIndexedMesh(part, PHY_INTEGER);
    auto shape = std::make_unique<btGImpactMeshShape>(built->mesh.get());
    shape->setMargin(0);
    // updateBound computes the bounding box now that the margin is zero.
    shape->updateBound();
    built->shape = std::move(shape);
    return built;
}

std::unique_ptr<BuiltShape> buildShape(const ShapeSpec &spec) {
    // A non-finite size or offset makes no shape for any kind.
    if (!finiteAll(spec.size, 3) || !finiteAll(spec.offset, 3))
        return nullptr;
    if (spec.kind == ShapeKind::Triangles)
        return buildTriangles(spec);
    // Negative sizes describe the same shape as their magnitudes; a shape without extent is none.
    const double x = std::fabs(spec.size[0]), y = std::fabs(spec.size[1]), z = std::fabs(spec.size[2]);
    auto built = std::make_unique<BuiltShape>();
    switch (spec.kind) {
    case ShapeKind::Box:
        if (x <= 0 || y <= 0 || z <= 0)
            return nullptr;
        // The box takes full sizes and Bullet takes half extents: size (4, 2, 6) gives half
        // extents (2, 1, 3).
        built->shape = std::make_unique<btBoxShape>(btVector3(x / 2, y / 2, z / 2));
        break;
    case ShapeKind::Sphere:
        if (x <= 0)
            return nullptr;
        // The sphere's radius is the first size, not halved.
        built->shape = std::make_unique<btSphereShape>(x);
        built->uniformScale = true;
        break;
    case ShapeKind::Cylinder:
        if (x <= 0 || y <= 0)
            return nullptr;
        // Radius x on both side axes, with the height y halved along Bullet's y-axis cylinder.
        built->shape = std::make_unique<btCylinderShape>(btVector3(x, y / 2, x));
        break;
    case ShapeKind::Cone:
        if (x <= 0 || y <= 0)
            return nullptr;
        // Cone of radius x and height y.
        built->shape = std::make_unique<btConeShape>(x, y);
        break;
    case ShapeKind::Triangles:
        break;
    }
    // The outline is the shape itself: no rounding margin grows or shrinks it.
    if (!built->uniformScale)
        built->shape->setMargin(0);
    // The offset is stored for every kind except triangles, which return earlier.
    built->offset = btVector3(spec.offset[0], spec.offset[1], spec.offset[2]);
    return built;
}

// Whether two detector objects touch: Bullet's exact algorithms for the pair, keeping contacts
// up to the touch tolerance apart (its sphere and box pairs report none for shapes apart at all,
// so touching shapes placed through 32-bit matrices would come and go with rounding).
struct Touch : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    // The threshold makes Bullet report contacts up to the tolerance apart, not only overlaps.
    Touch() { m_closestDistanceThreshold = kTouchTolerance; }
    btScalar addSingleResult(btManifoldPoint &contact, const btCollisionObjectWrapper *, int, int,
                             const btCollisionObjectWrapper *, int, int) override {
        // Once true it stays true. Returning 0 lets Bullet deliver any further contacts.
        touching = touching || contact.getDistance() <= kTouchTolerance;
        return 0;
    }
};

// Collects every broadphase object whose box overlaps the query box. Each proxy's client object is
// the btCollisionObject it was added for.
struct Candidates : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject *> found;
    bool process(const btBroadphaseProxy *proxy) override {
        found.push_back(static_cast<const btCollisionObject *>(proxy->m_clientObject));
        return true;
    }
};

struct Entry {
    // The caller's id, handed back by partners and test in place of the handle.
    int64_t clientId = 0;
    std::unique_ptr<BuiltShape> shape;
    std::unique_ptr<btCollisionObject> object;
    // Whether the object is in the Bullet world. place takes it out when a transform is unusable.
    bool inWorld = false;
    // Set while the handle is in Impl::moved, so one handle is listed only once.
    bool moved = false;
    std::vector<Detector::Handle> partners; // intersecting detector objects, as of the last update
};

} // namespace

struct Detector::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    // Slot 0 is never given out, so handle 0 can mean "none" from add.
    std::vector<Entry> entries{1}; // handle 0 is "none"
    // Freed handles are reused last-freed first.
    std::vector<Handle> freeHandles;
    // Counts added and not removed entries, including ones out of the world.
    size_t live = 0;

    std::vector<Handle> moved;

    Impl() {
        // Pairs are tested through the closest-points table, which does not know triangle meshes
        // that move unless told.
        static btGImpactCollisionAlgorithm::CreateFunc meshPairs;
        // The table is filled for meshes against every proxy type in both orders. The creator is
        // static so it outlives the dispatcher that points to it.
        btGImpactCollisionAlgorithm::registerAlgorithm(&dispatcher);
        for (int type = 0; type < MAX_BROADPHASE_COLLISION_TYPES; ++type) {
            dispatcher.registerClosestPointsCreateFunc(GIMPACT_SHAPE_PROXYTYPE, type, &meshPairs);
            dispatcher.registerClosestPointsCreateFunc(type, GIMPACT_SHAPE_PROXYTYPE, &meshPairs);
        }
    }

    void markMoved(Handle handle) {
        Entry &e = entries[size_t(handle)];
        if (!e.moved)
            moved.push_back(handle);
        e.moved = true;
    }
    // Removes this handle from each partner's list before clearing its own, so the lists stay
    // symmetric.
    void forgetPartners(Handle handle) {
        for (const Handle other : entries[size_t(handle)].partners)
            std::erase(entries[size_t(other)].partners, handle);
        entries[size_t(handle)].partners.clear();
    }
    void findPartners(Handle handle) {
        Entry &e = entries[size_t(handle)];
        // An entry out of the world has no partners until it is placed again.
        if (!e.object || !e.inWorld)
            return;
        btVector3 low, high;
        e.object->getCollisionShape()->getAabb(e.object->getWorldTransform(), low, high);
        const btVector3 margin(kTouchTolerance, kTouchTolerance, kTouchTolerance);
        Candidates near;
        // The box is widened by the tolerance so shapes just apart, within the touch distance, are
        // still tested.
        broadphase.aabbTest(low - margin, high + margin, near);
        for (const btCollisionObject *object : near.found) {
            // The user index is the handle, set by add.
            const Handle other = object->getUserIndex();
            // Skips self and any partner already linked. When two moved entries both search in one
            // update, the second finds itself already in the first one's list.
            if (other == handle || std::find(e.partners.begin(), e.partners.end(), other) != e.partners.end())
                continue;
            Touch touch;
            world.contactPairTest(e.object.get(), const_cast<btCollisionObject *>(object), touch);
            if (!touch.touching)
                continue;
            e.partners.push_back(other);
            entries[size_t(other)].partners.push_back(handle);
        }
    }

    // Places an entry; a transform without a usable scale takes it out of the tests until a
    // usable one comes.
    void place(Entry &e, const Matrix &m) {
        DVec3 rows[3];
        double scale[3];
        bool usable = true;
        for (int i = 0; i < 3; ++i) {
            rows[i] = {m.m[i][0], m.m[i][1], m.m[i][2]};
            scale[i] = rows[i].length();
            // Row lengths are the axis scales. A row of length 1e-12 or less, or a non-finite one,
            // makes the transform unusable.
            usable = usable && std::isfinite(scale[i]) && scale[i] > 1e-12;
        }
        const DVec3 origin{m.m[3][0], m.m[3][1], m.m[3][2]};
        usable = usable && origin.finite();
        // Marked moved even when unusable, so the next update drops its old partners.
        markMoved(e.object->getUserIndex());
        if (!usable) {
            if (e.inWorld)
                world.removeCollisionObject(e.object.get());
            e.inWorld = false;
            return;
        }
        btMatrix3x3 basis;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                basis[j][i] = rows[i][j] / scale[i];
        BuiltShape &shape = *e.shape;
        btVector3 scaling(scale[0], scale[1], scale[2]);
        if (shape.uniformScale) {
            // Spheres take the largest scale on all axes: scale (2, 3, 1) gives 3, 3, 3.
            const double largest = std::max({scale[0], scale[1], scale[2]});
            scaling = btVector3(largest, largest, largest);
        }
        if (scaling != shape.scaling) {
            shape.shape->setLocalScaling(scaling);
            shape.scaling = scaling;
        }
        const btVector3 offset = shape.offset;
        // The offset goes through the full matrix, scale included, and then the origin is added.
        const btVector3 placed(offset.x() * m.m[0][0] + offset.y() * m.m[1][0] + offset.z() * m.m[2][0] + origin.x,
                               offset.x() * m.m[0][1] + offset.y() * m.m[1][1] + offset.z() * m.m[2][1] + origin.y,
                               offset.x() * m.m[0][2] + offset.y() * m.m[1][2] + offset.z() * m.m[2][2] + origin.z);
        e.object->setWorldTransform(btTransform(basis, placed));
        // First placement adds the object. Later ones only refresh its broadphase box.
        if (!e.inWorld)
            world.addCollisionObject(e.object.get());
        else
            world.updateSingleAabb(e.object.get());
        e.inWorld = true;
    }
};

Detector::Detector() : impl_(std::make_unique<Impl>()) {}
Detector::~Detector() {
    // clear takes every object out of the world before impl_ and the world are destroyed.
    clear();
}

Detector::Handle Detector::add(int64_t clientId, const ShapeSpec &spec, const Matrix &world) {
    std::unique_ptr<BuiltShape> shape = buildShape(spec);
    if (!shape)
        return 0;
    Handle handle;
    if (!impl_->freeHandles.empty()) {
        handle = impl_->freeHandles.back();
        impl_->freeHandles.pop_back();
    } else {
        // A new handle is the next index. The entry reference below is taken only after
        // emplace_back, which may reallocate entries.
        handle = Handle(impl_->entries.size());
        impl_->entries.emplace_back();
    }
    Entry &e = impl_->entries[size_t(handle)];
    e.clientId = clientId;
    e.shape = std::move(shape);
    e.object = std::make_unique<btCollisionObject>();
    e.object->setCollisionShape(e.shape->shape.get());
    e.object->setUserIndex(handle);
    e.inWorld = false;
    // If the first transform is unusable, the entry stays out of the world but still counts as
    // live.
    impl_->place(e, world);
    ++impl_->live;
    return handle;
}

void Detector::place(Handle handle, const Matrix &world) {
    // Handle 0, out-of-range handles and freed ones (their object is null) are ignored.
    if (handle > 0 && size_t(handle) < impl_->entries.size() && impl_->entries[size_t(handle)].object)
        impl_->place(impl_->entries[size_t(handle)], world);
}

void Detector::remove(Handle handle) {
    if (handle <= 0 || size_t(handle) >= impl_->entries.size())
        return;
    Entry &e = impl_->entries[size_t(handle)];
    if (!e.object)
        return;
    if (e.inWorld)
        impl_->world.removeCollisionObject(e.object.get());
    // The object leaves the world and its partners first, then the entry is reset, dropped from
    // the moved list and freed for reuse.
    impl_->forgetPartners(handle);
    e = Entry{};
    std::erase(impl_->moved, handle);
    impl_->freeHandles.push_back(handle);
    --impl_->live;
}

void Detector::clear() {
    // Starts at 1 because slot 0 is never used. Handles already free are skipped by remove's null
    // check.
    for (size_t h = 1; h < impl_->entries.size(); ++h)
        remove(Handle(h));
}

size_t Detector::size() const {
    return impl_->live;
}

void Detector::update() {
    std::vector<Handle> moved;
    // The list is swapped out, and every moved entry loses its partners before any search. A pair
    // of two moved entries is therefore found afresh exactly once.
    moved.swap(impl_->moved);
    for (const Handle h : moved) {
        impl_->entries[size_t(h)].moved = false;
        impl_->forgetPartners(h);
    }
    for (const Handle h : moved)
        impl_->findPartners(h);
}

// Reports partners as of the last update. It does not call update itself.
void Detector::partners(Handle handle, const std::function<void(int64_t)> &partner) const {
    if (handle <= 0 || size_t(handle) >= impl_->entries.size())
        return;
    for (const Handle other : impl_->entries[size_t(handle)].partners)
        partner(impl_->entries[size_t(other)].clientId);
}

int Detector::test(const std::function<void(int64_t, int64_t)> &pair) {
    update();
    int count = 0;
    for (size_t h = 1; h < impl_->entries.size(); ++h)
        for (const Handle other : impl_->entries[h].partners)
            if (size_t(other) > h) {
                pair(impl_->entries[h].clientId, impl_->entries[size_t(other)].clientId);
                ++count;
            }
    return count;
}

} // namespace engine3d::collision
