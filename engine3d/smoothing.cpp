/*
 * Recomputes per-corner normals for an indexed triangle mesh and rebuilds its vertex and index
 * arrays. A first pass gives each triangle a unit face normal and records, for each exact corner
 * position, every triangle touching it. A second pass walks the corners in index order, averages
 * the qualifying face normals at each one, and shares finished vertices that are identical again.
 * Indices are read as consecutive triples, and any trailing one or two are left out of the result.
 */
#include "engine3d/smoothing.h"

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace engine3d {
namespace {

Vec3 positionOf(const Vertex &v) {
    return {v.x, v.y, v.z};
}

// Positions compared bit for bit: corners meet where the mesh put the very same numbers.
using PositionKey = std::tuple<float, float, float>;

} // namespace

void smoothNormals(Geometry &g, float angle) {
    const size_t triangles = g.indices.size() / 3;
    std::vector<Vec3> faceNormals(triangles);
    std::map<PositionKey, std::vector<size_t>> facesAt;
    for (size_t t = 0; t < triangles; ++t) {
        const Vertex &a = g.vertices[g.indices[t * 3]], &b = g.vertices[g.indices[t * 3 + 1]],
                     &c = g.vertices[g.indices[t * 3 + 2]];
        // Clockwise faces seen from outside: this cross product points out.
        faceNormals[t] = normalised(cross(positionOf(b) - positionOf(a), positionOf(c) - positionOf(a)));
        for (const Vertex *v : {&a, &b, &c})
            facesAt[{v->x, v->y, v->z}].push_back(t);
    }
    // Negative angles count as positive, and anything past pi is clamped to pi. For example, an
    // angle of pi/2 gives a limit of 0. At a cube corner the two perpendicular neighbours (dot 0
    // >= -1e-6) then join the corner's own face, and the normal becomes (1, 1, 1)/sqrt(3).
    const float limit = std::cos(std::fmin(std::fabs(angle), 3.14159265f));
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::map<std::vector<uint32_t>, uint32_t> made; // a vertex's bits -> its index
    for (size_t t = 0; t < triangles; ++t) {
        for (int corner = 0; corner < 3; ++corner) {
            Vertex v = g.vertices[g.indices[t * 3 + size_t(corner)]];
            // Each plane around the corner counts once, however many triangles it was cut into.
            std::vector<Vec3> planes;
            for (size_t other : facesAt[{v.x, v.y, v.z}]) {
                const Vec3 &n = faceNormals[other];
                // The 1e-6 slack lets an angle of 0 still admit coplanar faces whose normals
                // differ only by rounding.
                if (dot(n, faceNormals[t]) < limit - 1e-6f)
                    continue;
                bool seen = false;
                for (const Vec3 &p : planes)
                    seen = seen || dot(p, n) > 0.9999f;
                if (!seen)
                    planes.push_back(n);
            }
            Vec3 sum;
            for (const Vec3 &p : planes)
                sum = sum + p;
            // A zero sum falls back to the corner's own face normal.
            const Vec3 n = length(sum) > 0 ? normalised(sum) : faceNormals[t];
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
            // The key is the whole vertex read as 32-bit words, so two corners share an index only
            // when every field matches bit for bit. The first one met gets the next new index.
            std::vector<uint32_t> bits(sizeof(Vertex) / 4);
            std::memcpy(bits.data(), &v, sizeof(Vertex));
            const auto [at, fresh] = made.try_emplace(bits, uint32_t(vertices.size()));
            if (fresh)
                vertices.push_back(v);
            indices.push_back(at->second);
        }
    }
    g.vertices = std::move(vertices);
    g.indices = std::move(indices);
    ++g.version;
}

} // namespace engine3d
