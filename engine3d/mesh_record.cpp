/*
 * Converts between raw meshes, whose faces index positions and normals separately, and drawable
 * geometry. addVertex and addFace build a record, geometryFromMesh walks its face list into shared
 * vertices and fan triangles, and appendGeometry goes the other way, giving each vertex its own
 * normal at the same index.
 */
#include "engine3d/mesh_record.h"

#include <algorithm>
#include <map>
#include <utility>

namespace engine3d {

void MeshRecord::addFace(std::initializer_list<int32_t> pairs) {
    // The count comes first so a reader can step over the face: addTriangle(4, 5, 6) stores 3, 4,
    // 4, 5, 5, 6, 6.
    faces.push_back(int32_t(pairs.size() / 2));
    faces.insert(faces.end(), pairs.begin(), pairs.end());
    ++faceCount;
}

int32_t MeshRecord::addVertex(const Vec3 &position, const Vec3 &normal, float u, float v) {
    vertices.push_back(position);
    normals.push_back(normal);
    uvs.push_back(u);
    uvs.push_back(v);
    return int32_t(vertices.size() - 1);
}

std::shared_ptr<Geometry> geometryFromMesh(const MeshRecord &mesh) {
    auto geometry = std::make_shared<Geometry>();
    // Each distinct (position, normal) pair becomes one output vertex, and later corners with the
    // same pair reuse its index.
    std::map<std::pair<int32_t, int32_t>, uint32_t> made;
    const int32_t vertexCount = int32_t(mesh.vertices.size());
    const int32_t normalCount = int32_t(mesh.normals.size());
    auto vertexOf = [&](int32_t v, int32_t n) {
        auto [at, fresh] = made.try_emplace({v, n}, uint32_t(geometry->vertices.size()));
        if (fresh) {
            Vertex out;
            out.x = mesh.vertices[size_t(v)].x;
            out.y = mesh.vertices[size_t(v)].y;
            out.z = mesh.vertices[size_t(v)].z;
            // A normal index of -1, or any index when the mesh has no normals, gives a zero
            // normal.
            const Vec3 normal = n >= 0 && n < normalCount ? mesh.normals[size_t(n)] : Vec3{};
            out.nx = normal.x;
            out.ny = normal.y;
            out.nz = normal.z;
            if (size_t(v) * 2 + 1 < mesh.uvs.size()) {
                out.u = mesh.uvs[size_t(v) * 2];
                out.v = mesh.uvs[size_t(v) * 2 + 1];
            }
            geometry->vertices.push_back(out);
        }
        return at->second;
    };
    const size_t words = mesh.faces.size();
    std::vector<uint32_t> corners;
    for (size_t at = 0; at < words;) {
        const int32_t n = mesh.faces[at++];
        // The n pairs must fit in the words left; a negative or too large count makes every later
        // face unreadable, so parsing stops.
        if (n < 0 || size_t(n) * 2 > words - at)
            break; // the rest of the list cannot be read
        corners.clear();
        bool sound = n >= 3;
        for (int32_t c = 0; c < n; ++c) {
            const int32_t v = mesh.faces[at + size_t(c) * 2], normal = mesh.faces[at + size_t(c) * 2 + 1];
            // The max(normalCount, 1) bound lets index 0 stand for no normal on a mesh without
            // normals.
            if (v < 0 || v >= vertexCount || normal < -1 || normal >= std::max(normalCount, 1))
                sound = false;
        }
        if (sound)
            for (int32_t c = 0; c < n; ++c)
                corners.push_back(vertexOf(mesh.faces[at + size_t(c) * 2], mesh.faces[at + size_t(c) * 2 + 1]));
        // Skipped faces still advance past their pairs, so the next face is read from the right
        // word.
        at += size_t(n) * 2;
        // Corners p, q, r, s give triangles (p, q, r) and (p, r, s); a face left out has no
        // corners and adds nothing.
        for (size_t c = 2; c < corners.size(); ++c) {
            geometry->indices.push_back(corners[0]);
            geometry->indices.push_back(corners[c - 1]);
            geometry->indices.push_back(corners[c]);
        }
    }
    return geometry;
}

void appendGeometry(MeshRecord &mesh, const Geometry &geometry) {
    // Triangle indices are shifted past existing vertices: with 8 vertices already, geometry index
    // 2 becomes 10.
    const int32_t base = int32_t(mesh.vertices.size());
    for (const Vertex &v : geometry.vertices) {
        mesh.vertices.push_back({v.x, v.y, v.z});
        mesh.normals.push_back({v.nx, v.ny, v.nz});
        mesh.uvs.push_back(v.u);
        mesh.uvs.push_back(v.v);
    }
    for (size_t k = 0; k + 2 < geometry.indices.size(); k += 3) {
        const int32_t a = base + int32_t(geometry.indices[k]), b = base + int32_t(geometry.indices[k + 1]),
                      c = base + int32_t(geometry.indices[k + 2]);
        mesh.addTriangle(a, b, c);
    }
}

} // namespace engine3d
