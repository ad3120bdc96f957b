/*
 * Holds the static scenery, texture groups of triangle pieces plus axis-aligned boxes, and answers
 * box and line queries against it through Bullet. Every change to pieces or boxes only sets
 * dirty_. The first query after a change calls rebuild, which drops the Bullet objects and makes
 * one triangle-mesh object for each collidable piece that has surface and one box object for each
 * box that has volume. boxHit pushes a moving box out of whatever it overlaps, round by round, and
 * lineOfSight casts a ray or sweeps a sphere to the first contact.
 */
#include "engine3d/collision/static_world.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine3d::collision {
namespace {

// Pushes a box goes through against obstacles before the test gives up (a box squeezed between
// obstacles keeps the correction reached by then).
constexpr int kPushRounds = 16;
// Owned pieces look for an enclosing piece whose centre lies nearer than this.
constexpr double kEnclosingReach = 99999.9;

btVector3 toBullet(const DVec3 &v) {
    return {v.x, v.y, v.z};
}
DVec3 fromBullet(const btVector3 &v) {
    return {v.x(), v.y(), v.z()};
}

// Fills the derived fields. centre is the mean vertex, radius is 1.25 times the distance to the
// farthest vertex, and corners are the bounding box's eight corners with x varying slowest and z
// fastest. Vertices (0,0,0) and (2,0,0) give centre (1,0,0), radius 1.25, low (0,0,0) and high
// (2,0,0).
void measurePiece(StaticPiece &piece) {
    double sum[3] = {0, 0, 0};
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (size_t k = 0; k < piece.vertices.size(); ++k) {
        const float p[3] = {piece.vertices[k].x, piece.vertices[k].y, piece.vertices[k].z};
        for (int a = 0; a < 3; ++a) {
            sum[a] += p[a];
            // The first vertex seeds the bounds; starting from the zero initial values would pull
            // the origin into every box.
            low[a] = k == 0 ? p[a] : std::min(low[a], p[a]);
            high[a] = k == 0 ? p[a] : std::max(high[a], p[a]);
        }
    }
    // At least 1, so a piece without vertices gets a zero centre instead of a division by zero.
    const double count = double(std::max<size_t>(piece.vertices.size(), 1));
    for (int a = 0; a < 3; ++a)
        piece.centre[a] = float(sum[a] / count);
    double farthest = 0, deepest = 0;
    for (const Vertex &v : piece.vertices) {
        const DVec3 d{v.x - piece.centre[0], v.y - piece.centre[1], v.z - piece.centre[2]};
        farthest = std::max(farthest, d.length());
        // deepest is how far the lowest vertex lies below the centre; height uses it only for
        // pieces with flagTwo that do not collide.
        deepest = std::max(deepest, -d.y);
    }
    piece.radius = float(farthest * 1.25);
    piece.height = piece.flagTwo && !piece.collidable ? float(farthest / 2 + deepest / 2) : 0.0f;
    int corner = 0;
    for (const float x : {low[0], high[0]})
        for (const float y : {low[1], high[1]})
            for (const float z : {low[2], high[2]}) {
                piece.corners[size_t(corner++)] = x;
                piece.corners[size_t(corner++)] = y;
                piece.corners[size_t(corner++)] = z;
            }
    // The box-test record is the piece's bounding box, lowest corner then highest.
    const float bounds[6] = {low[0], low[1], low[2], high[0], high[1], high[2]};
    static_assert(sizeof bounds == 24);
    std::memcpy(piece.boxTestRecord.data(), bounds, sizeof bounds);
}

DVec3 centreOf(const StaticPiece &p) {
    return {p.centre[0], p.centre[1], p.centre[2]};
}

// The Bullet shapes of one collidable piece or box, and what they read in place.
struct CollisionPiece {
    std::vector<double> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
    int box = -1; // index into the boxes, -1 for geometry
};

// Bullet calls this for each triangle near the query box; it keeps the shortest push that
// pushOutOfTriangle reports, and shortest stays -1 while none is found.
struct TrianglePush : btTriangleCallback {
    const Aabb &box, &before;
    DVec3 best;
    double shortest = -1;
    TrianglePush(const Aabb &b, const Aabb &from) : box(b), before(from) {}
    void processTriangle(btVector3 *corners, int, int) override {
        const Triangle t{fromBullet(corners[0]), fromBullet(corners[1]), fromBullet(corners[2])};
        DVec3 push;
        if (pushOutOfTriangle(box, before, t, push) && (shortest < 0 || push.length() < shortest)) {
            shortest = push.length();
            best = push;
        }
    }
};

struct Overlapping : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject *> found;
    // Returning true lets the broadphase go on, so every overlapping object is collected.
    bool process(const btBroadphaseProxy *proxy) override {
        found.push_back(static_cast<const btCollisionObject *>(proxy->m_clientObject));
        return true;
    }
};

} // namespace

// The first flag holds for modes 1, 3 and 4, the second for 2, 3 and 4, and the third only for 4;
// mode 0 and any other mode give all false.
PieceFlags PieceFlags::ofMode(int mode) {
    return {mode == 1 || mode == 3 || mode == 4, mode == 2 || mode == 3 || mode == 4, mode == 4};
}

// Declaration order matters: the dispatcher needs the configuration and the world needs both, so
// they are built before the world and destroyed after it.
struct StaticWorld::Collision {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<CollisionPiece>> pieces;

    // Objects leave the Bullet world before their pieces are freed, so the world never holds a
    // pointer to a destroyed object.
    void clear() {
        for (auto &p : pieces)
            world.removeCollisionObject(p->object.get());
        pieces.clear();
    }
    void add(std::unique_ptr<CollisionPiece> piece) {
        piece->object->setCollisionShape(piece->shape.get());
        // The user index tells boxHit which objects are boxes: it holds a box index, or -1 for a
        // triangle mesh.
        piece->object->setUserIndex(piece->box);
        world.addCollisionObject(piece->object.get());
        pieces.push_back(std::move(piece));
    }
};

StaticWorld::StaticWorld() : collision_(std::make_unique<Collision>()) {}
StaticWorld::~StaticWorld() {
    // Objects must be out of the world before the members are destroyed, for the same reason as in
    // clear.
    collision_->clear();
}

bool StaticWorld::empty() const {
    return groups.empty() && boxes.empty();
}

bool StaticWorld::addPiece(int32_t texture, std::vector<Vertex> vertices, const std::vector<uint32_t> &indices,
                           PieceFlags flags, int32_t owner, bool &newGroup) {
    newGroup = false;
    // Indexes are stored in 16 bits, so 65536 vertices is the most a piece can address.
    if (vertices.empty() || indices.size() < 3 || vertices.size() > 65536)
        return false;
    StaticPiece piece;
    // Only whole triangles are kept: 7 indexes give 6, and the last one is dropped.
    piece.indices.reserve(indices.size() - indices.size() % 3);
    for (size_t k = 0; k + 2 < indices.size(); k += 3)
        for (size_t c = 0; c < 3; ++c) {
            // A bad index rejects the piece before any group is made, so a failure never leaves an
            // empty group.
            if (indices[k + c] >= vertices.size())
                return false;
            piece.indices.push_back(uint16_t(indices[k + c]));
        }
    piece.vertices = std::move(vertices);
    piece.collidable = flags.collidable;
    // A collidable piece with flagTwo is collision-only: it is hidden and flagTwo is dropped. Mode
    // 3 therefore gives a collidable hidden piece, and mode 2 a drawn piece that does not collide.
    piece.flagTwo = flags.flagTwo && !flags.collidable;
    piece.hidden = flags.collidable && flags.flagTwo;
    piece.flagThree = flags.flagThree;
    piece.owner = owner;
    measurePiece(piece);
    TextureGroup &group = groupOf(texture, newGroup);
    // Runs before the new piece is appended, so the piece never finds itself. index counts pieces
    // across all groups in order, so enclosing is a position in that flat sequence.
    if (owner) {
        // The nearest unowned piece that holds this one inside its radius.
        double nearest = kEnclosingReach;
        int index = 0;
        for (const TextureGroup &g : groups)
            for (const StaticPiece &other : g.pieces) {
                const double distance = (centreOf(other) - centreOf(piece)).length();
                // When distance plus this radius is below the other's radius, this piece's sphere
                // lies wholly inside the other's.
                if (!other.owner && distance < nearest && distance + piece.radius < other.radius) {
                    nearest = distance;
                    piece.enclosing = index;
                }
                ++index;
            }
    }
    group.pieces.push_back(std::move(piece));
    dirty_ = true;
    return true;
}

TextureGroup &StaticWorld::groupOf(int32_t texture, bool &newGroup) {
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const TextureGroup &g) { return g.texture == texture; });
    // newGroup tells the caller that a group was created; loadStaticObjects uses it to decide
    // which group keeps the texture reference.
    newGroup = group == groups.end();
    if (!newGroup)
        return *group;
    groups.push_back({texture, {}});
    return groups.back();
}

void StaticWorld::addStoredPiece(int32_t texture, StaticPiece piece, bool &newGroup) {
    // A stored piece keeps its saved measurements; only the per-run fields are reset, and its
    // vertex buffer is made again on first draw.
    piece.owner = 0;
    piece.enclosing = -1;
    piece.buffer.reset();
    groupOf(texture, newGroup).pieces.push_back(std::move(piece));
    dirty_ = true;
}

void StaticWorld::addBox(const DVec3 &a, const DVec3 &b) {
    boxes.push_back(Aabb::ordered(a, b));
    dirty_ = true;
}

// Groups left without pieces are removed, and their textures are returned, one per group, for the
// caller to release.
std::vector<int32_t> StaticWorld::removeOwnedBy(int32_t owner) {
    std::vector<int32_t> released;
    for (TextureGroup &g : groups)
        std::erase_if(g.pieces, [&](const StaticPiece &p) { return p.owner == owner; });
    std::erase_if(groups, [&](const TextureGroup &g) {
        if (!g.pieces.empty())
            return false;
        released.push_back(g.texture);
        return true;
    });
    dirty_ = true;
    return released;
}

// Sets no dirty flag: rebuild reads no owner, so the collision shapes stay valid.
void StaticWorld::disown(int32_t owner) {
    for (TextureGroup &g : groups)
        for (StaticPiece &p : g.pieces)
            if (p.owner == owner)
                p.owner = 0;
}

// Every group's texture is returned once, for the caller to release.
std::vector<int32_t> StaticWorld::clear() {
    std::vector<int32_t> released;
    for (const TextureGroup &g : groups)
        released.push_back(g.texture);
    groups.clear();
    boxes.clear();
    dirty_ = true;
    return released;
}

void StaticWorld::rebuild() {
    // Queries call this every time; it does work only after a change.
    if (!dirty_)
        return;
    dirty_ = false;
    collision_->clear();
    for (const TextureGroup &g : groups)
        for (const StaticPiece &p : g.pieces) {
            if (!p.collidable)
                continue;
            auto piece = std::make_unique<CollisionPiece>();
            for (const Vertex &v : p.vertices)
                piece->vertices.insert(piece->vertices.end(), {double(v.x), double(v.y), double(v.z)});
            for (size_t k = 0; k + 2 < p.indices.size(); k += 3) {
                const uint16_t a = p.indices[k], b = p.indices[k + 1], c = p.indices[k + 2];
                // Triangles without area are left out, so a piece made only of such triangles gets
                // no Bullet object.
                if (hasArea(DVec3::at(piece->vertices, a), DVec3::at(piece->vertices, b),
                            DVec3::at(piece->vertices, c)))
                    piece->indices.insert(piece->indices.end(), {a, b, c});
            }
            if (piece->indices.empty())
                continue; // a piece without surface stops nothing
            btIndexedMesh part;
            part.m_numTriangles = int(piece->indices.size() / 3);
            part.m_triangleIndexBase = reinterpret_cast<const unsigned char *>(piece->indices.data());
            part.m_triangleIndexStride = 3 * sizeof(int);
            // Counts all vertices, including those used only by dropped triangles, so every kept
            // index stays in range.
            part.m_numVertices = int(p.vertices.size());
            part.m_vertexBase = reinterpret_cast<const unsigned char *>(piece->vertices.data());
            part.m_vertexStride = 3 * sizeof(double);
            part.m_vertexType = PHY_DOUBLE;
            piece->mesh = std::make_unique<btTriangleIndexVertexArray>();
            piece->mesh->addIndexedMesh(part, PHY_INTEGER);
            // The second argument asks Bullet to build quantized AABB bounds for the triangle
            // tree.
            piece->shape = std::make_unique<btBvhTriangleMeshShape>(piece->mesh.get(), true);
            piece->object = std::make_unique<btCollisionObject>();
            collision_->add(std::move(piece));
        }
    for (size_t k = 0; k < boxes.size(); ++k) {
        const Aabb &b = boxes[k];
        const DVec3 half = (b.max - b.min) * 0.5;
        // The negated test also rejects NaN half sizes, which fail every comparison.
        if (!(half.x > 0 && half.y > 0 && half.z > 0) || !half.finite())
            continue; // a box without volume stops nothing
        auto piece = std::make_unique<CollisionPiece>();
        piece->box = int(k);
        piece->shape = std::make_unique<btBoxShape>(toBullet(half));
        // With no collision margin, the Bullet box is exactly the stored box.
        piece->shape->setMargin(0);
        piece->object = std::make_unique<btCollisionObject>();
        btTransform placed;
        placed.setIdentity();
        placed.setOrigin(toBullet(b.centre()));
        piece->object->setWorldTransform(placed);
        collision_->add(std::move(piece));
    }
    // Brings the broadphase bounds up to date before the first query reads them.
    collision_->world.updateAabbs();
}

// Returns 1 and the summed correction when the box at after overlapped anything. Each round finds
// every object whose bounds touch the current box, takes the shortest push among them, moves the
// box by it and tries again. It stops when nothing pushes or after kPushRounds. A push of
// (0.5,0,0) in round one and none in round two give a correction of (0.5,0,0).
int StaticWorld::boxHit(const Aabb &before, const Aabb &after, DVec3 &correction) {
    correction = {};
    // Non-finite boxes answer 0 with zero correction and never reach Bullet.
    if (empty() || !before.min.finite() || !before.max.finite() || !after.min.finite() || !after.max.finite())
        return 0;
    rebuild();
    Aabb box = after;
    bool hit = false;
    for (int round = 0; round < kPushRounds; ++round) {
        Overlapping near;
        collision_->broadphase.aabbTest(toBullet(box.min), toBullet(box.max), near);
        DVec3 best;
        double shortest = -1;
        for (const btCollisionObject *object : near.found) {
            DVec3 push;
            double length = -1;
            if (object->getUserIndex() >= 0) {
                // The user index points into boxes, which match the Bullet objects because rebuild
                // ran at the start of this call.
                if (pushOutOfBox(box, before, boxes[size_t(object->getUserIndex())], push))
                    length = push.length();
            } else {
                TrianglePush triangles(box, before);
                // Only mesh objects carry index -1, and rebuild gives each of them a
                // btBvhTriangleMeshShape, so this cast holds.
                static_cast<const btBvhTriangleMeshShape *>(object->getCollisionShape())
                    ->processAllTriangles(&triangles, toBullet(box.min), toBullet(box.max));
                push = triangles.best;
                length = triangles.shortest;
            }
            if (length >= 0 && (shortest < 0 || length < shortest)) {
                shortest = length;
                best = push;
            }
        }
        // No push in this round, so the box is clear.
        if (shortest < 0)
            break;
        hit = true;
        box.min = box.min + best;
        box.max = box.max + best;
        correction = correction + best;
    }
    return hit ? 1 : 0;
}

// Returns 1 with hit at the first contact between from and to, or 0 with hit at to when the way is
// clear. A width above 0 sweeps a sphere of that diameter; otherwise a thin ray is cast. From
// (0,0,0) to (10,0,0), a hit fraction of 0.3 gives hit (3,0,0).
int StaticWorld::lineOfSight(const DVec3 &from, const DVec3 &to, double width, DVec3 &hit) {
    if (!from.finite() || !to.finite() || !std::isfinite(width)) {
        // Non-finite input gives 0 and places hit at the origin.
        hit = {};
        return 0;
    }
    hit = to;
    // A zero-length segment tests nothing and reports no hit.
    if (empty() || from == to)
        return 0;
    rebuild();
    double fraction = 1;
    bool found = false;
    if (width > 0) {
        btSphereShape sphere(width / 2);
        btTransform start, end;
        start.setIdentity();
        end.setIdentity();
        start.setOrigin(toBullet(from));
        end.setOrigin(toBullet(to));
        btCollisionWorld::ClosestConvexResultCallback result(toBullet(from), toBullet(to));
        collision_->world.convexSweepTest(&sphere, start, end, result);
        found = result.hasHit();
        fraction = result.m_closestHitFraction;
    } else {
        btCollisionWorld::ClosestRayResultCallback result(toBullet(from), toBullet(to));
        collision_->world.rayTest(toBullet(from), toBullet(to), result);
        found = result.hasHit();
        fraction = result.m_closestHitFraction;
    }
    if (!found || !std::isfinite(fraction))
        return 0;
    // The clamp keeps the point between from and to whatever fraction is reported.
    hit = from + (to - from) * std::clamp(fraction, 0.0, 1.0);
    return 1;
}

} // namespace engine3d::collision
