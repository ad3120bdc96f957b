// The collision benchmark: 500 moving boxes and spheres tested each frame against each other and
// against a 5,000-triangle static world, by the engine's collision layer (engine3d/collision) and,
// in the same run, by Bullet's collision world doing the same queries.
//
//   engine   Detector: 500 objects placed, one test over all pairs (broad phase, then the exact
//            shapes); StaticWorld: every object's box moved and pushed back out of the scenery.
//   Bullet   one btCollisionWorld holding the 500 objects and the scenery as a triangle mesh:
//            transforms set, performDiscreteCollisionDetection, touching pairs counted.
//
// Prints milliseconds per frame and frames per second of each, best of ROUNDS rounds.
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine3d/collision/detector.h"
#include "engine3d/collision/static_world.h"

namespace {

using namespace engine3d;
using namespace engine3d::collision;

// Odd indices become spheres, so each run has 250 spheres and 250 boxes.
constexpr int kObjects = 500;
// The grid has (kGrid + 1) squared vertices, 51 x 51 = 2,601, spaced kExtent / kGrid = 4 units
// apart.
constexpr int kGrid = 50; // 50 x 50 cells of two triangles: 5,000 triangles
constexpr double kExtent = 200;
constexpr int kFrames = 300;

// A product of sine and cosine times 3, so heights stay within -3 to 3; both the scenery vertices
// and each mover's height come from it.
double groundHeight(double x, double z) {
    return 3 * std::sin(x * 0.05) * std::cos(z * 0.07);
}

struct Scenery {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

Scenery makeScenery() {
    Scenery s;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            // For i = 0, x is -100, and for i = 50 it is 100; row j runs the same way along z.
            const double x = -kExtent / 2 + kExtent * i / kGrid, z = -kExtent / 2 + kExtent * j / kGrid;
            s.vertices.push_back({float(x), float(groundHeight(x, z)), float(z), 0, 1, 0, 0, 0});
        }
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // a is the corner at column i of row j, b the next one along the row, c the same
            // column one row on, and d the diagonal; for j = 0, i = 0 that gives 0, 1, 51, 52, and
            // the cell becomes the triangles a c b and b c d.
            const uint32_t a = uint32_t(j * (kGrid + 1) + i), b = a + 1, c = a + kGrid + 1, d = c + 1;
            s.indices.insert(s.indices.end(), {a, c, b, b, c, d});
        }
    return s;
}

struct Mover {
    bool sphere = false;
    double x = 0, y = 0, z = 0, dx = 0, dz = 0;
};

std::vector<Mover> makeMovers() {
    // The seed is fixed, and each engine calls this afresh, so both runs move the same objects
    // along the same paths.
    std::mt19937 random(7);
    // Starting points lie at least 5 inside the edges, in -95 to 95, and speeds reach up to 0.4
    // per step on each axis.
    std::uniform_real_distribution<double> place(-kExtent / 2 + 5, kExtent / 2 - 5), speed(-0.4, 0.4);
    std::vector<Mover> movers(kObjects);
    for (size_t k = 0; k < movers.size(); ++k) {
        Mover &m = movers[k];
        m.sphere = k % 2 == 1;
        m.x = place(random);
        m.z = place(random);
        m.dx = speed(random);
        m.dz = speed(random);
    }
    return movers;
}

// One step: along the ground (the centre 0.8 above it, so every object dips into the scenery),
// turning back at the edges.
void step(Mover &m) {
    m.x += m.dx;
    m.z += m.dz;
    // Past 97 from the centre a speed flips sign; since a step is at most 0.4, a mover turns back
    // well before the edge at 100.
    if (std::fabs(m.x) > kExtent / 2 - 3)
        m.dx = -m.dx;
    if (std::fabs(m.z) > kExtent / 2 - 3)
        m.dz = -m.dz;
    m.y = groundHeight(m.x, m.z) + 0.8;
}

using Clock = std::chrono::steady_clock;

struct Result {
    // Starts high so that main's first real round always replaces it as the best.
    double ms = 1e9;
    long pairs = 0, hits = 0;
};

Result runEngine(const Scenery &scenery) {
    Detector detector;
    StaticWorld world;
    bool newGroup = false;
    world.addPiece(0, scenery.vertices, scenery.indices, PieceFlags::ofMode(3), 0, newGroup);
    std::vector<Mover> movers = makeMovers();
    std::vector<Detector::Handle> handles;
    ShapeSpec box, ball;
    box.kind = ShapeKind::Box;
    box.size[0] = box.size[1] = box.size[2] = 2;
    ball.kind = ShapeKind::Sphere;
    ball.size[0] = 1;
    for (size_t k = 0; k < movers.size(); ++k)
        handles.push_back(detector.add(int64_t(k) * 100000, movers[k].sphere ? ball : box, Matrix{}));
    Result r;
    const auto start = Clock::now();
    for (int frame = 0; frame < kFrames; ++frame) {
        for (size_t k = 0; k < movers.size(); ++k) {
            Mover &m = movers[k];
            // before and after are the 2-unit cubes around the centre on either side of the step;
            // the correction boxHit reports is not applied, so movers keep the same path as in the
            // Bullet run.
            const Aabb before{{m.x - 1, m.y - 1, m.z - 1}, {m.x + 1, m.y + 1, m.z + 1}};
            step(m);
            const Aabb after{{m.x - 1, m.y - 1, m.z - 1}, {m.x + 1, m.y + 1, m.z + 1}};
            DVec3 correction;
            r.hits += world.boxHit(before, after, correction);
            detector.place(handles[k], Matrix::translation(float(m.x), float(m.y), float(m.z)));
        }
        // The pair callback does nothing; only the count that test returns is kept.
        r.pairs += detector.test([](int64_t, int64_t) {});
    }
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
    return r;
}

Result runBullet(const Scenery &scenery) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    std::vector<double> positions;
    // The scenery is copied into double positions and int indices because the mesh reads them
    // through raw pointers as PHY_DOUBLE and PHY_INTEGER with these strides; both vectors live
    // until the function returns.
    for (const Vertex &v : scenery.vertices)
        positions.insert(positions.end(), {double(v.x), double(v.y), double(v.z)});
    std::vector<int> indices(scenery.indices.begin(), scenery.indices.end());
    btIndexedMesh part;
    part.m_numTriangles = int(indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char *>(indices.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = int(scenery.vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char *>(positions.data());
    part.m_vertexStride = 3 * sizeof(double);
    part.m_vertexType = PHY_DOUBLE;
    btTriangleIndexVertexArray mesh;
    mesh.addIndexedMesh(part, PHY_INTEGER);
    btBvhTriangleMeshShape ground(&mesh, true);
    btCollisionObject groundObject;
    groundObject.setCollisionShape(&ground);
    world.addCollisionObject(&groundObject);
    // All objects share these two shapes; half-extents of 1 give the same 2-unit box the engine
    // uses.
    btBoxShape box(btVector3(1, 1, 1));
    btSphereShape ball(1);
    std::vector<Mover> movers = makeMovers();
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (const Mover &m : movers) {
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(m.sphere ? static_cast<btCollisionShape *>(&ball) : &box);
        world.addCollisionObject(objects.back().get());
    }
    Result r;
    const auto start = Clock::now();
    for (int frame = 0; frame < kFrames; ++frame) {
        for (size_t k = 0; k < movers.size(); ++k) {
            step(movers[k]);
            btTransform placed;
            placed.setIdentity();
            placed.setOrigin(btVector3(movers[k].x, movers[k].y, movers[k].z));
            objects[k]->setWorldTransform(placed);
        }
        world.performDiscreteCollisionDetection();
        // A manifold counts once per frame if any of its contact points lies at distance 0 or
        // less; a pair with the ground is a scenery hit, and any other pair counts as a pair of
        // objects.
        for (int k = 0; k < dispatcher.getNumManifolds(); ++k) {
            const btPersistentManifold *manifold = dispatcher.getManifoldByIndexInternal(k);
            bool touching = false;
            for (int c = 0; c < manifold->getNumContacts(); ++c)
                touching = touching || manifold->getContactPoint(c).getDistance() <= 0;
            if (!touching)
                continue;
            if (manifold->getBody0() == &groundObject || manifold->getBody1() == &groundObject)
                ++r.hits;
            else
                ++r.pairs;
        }
    }
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
    // The objects are removed before the world goes away, because the locals holding them are
    // destroyed before the world is.
    world.removeCollisionObject(&groundObject);
    for (auto &o : objects)
        world.removeCollisionObject(o.get());
    return r;
}

} // namespace

int main() {
    // A ROUNDS value that atoi reads as 0 or less gives one round; with no ROUNDS set there are
    // three.
    const int rounds = std::getenv("ROUNDS") ? std::max(1, std::atoi(std::getenv("ROUNDS"))) : 3;
    const Scenery scenery = makeScenery();
    Result engine, bullet;
    for (int round = 0; round < rounds; ++round) {
        const Result e = runEngine(scenery);
        const Result b = runBullet(scenery);
        // Each engine keeps its own fastest round, together with that round's counts.
        if (e.ms < engine.ms)
            engine = e;
        if (b.ms < bullet.ms)
            bullet = b;
    }
    std::printf("%d objects, %zu static triangles, %d frames, best of %d\n", kObjects, scenery.indices.size() / 3,
                kFrames, rounds);
    std::printf("%-10s %10s %8s %14s %16s\n", "", "ms/frame", "fps", "object pairs", "scenery hits");
    std::printf("%-10s %10.3f %8.0f %14ld %16ld\n", "engine", engine.ms, 1000 / engine.ms, engine.pairs, engine.hits);
    std::printf("%-10s %10.3f %8.0f %14ld %16ld\n", "Bullet", bullet.ms, 1000 / bullet.ms, bullet.pairs, bullet.hits);
    // A ratio above 1 means the engine took longer per frame than Bullet.
    std::printf("ratio engine / Bullet: %.2f\n", engine.ms / bullet.ms);
    return 0;
}
