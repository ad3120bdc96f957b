/*
 * Builds a FrameTree from a parsed X document. TreeBuilder first records the named top-level
 * materials, then walks frames depth-first, giving each a node and a new limb, and turns each mesh
 * into one geometry per material used, with a texture chosen through the MaterialTextures
 * callbacks. The last AnimationSet is then read into tracks, which bindTracks ties to nodes by
 * name. Counts read from the file are checked against the values that follow them, so malformed
 * data is trimmed rather than over-allocated.
 */
#include "engine3d/models/x_model.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace engine3d::models {
namespace {

// Upper limit on the materials taken from one mesh's material list.
constexpr size_t kMaxMaterials = 256;
// Frame and track names are cut to this many bytes.
constexpr size_t kMaxNameBytes = 80;

// The numbers of an object read in order; a count is believed only when that many values follow.
class Numbers {
  public:
    explicit Numbers(const std::vector<double> &values) : values_(values) {}
    // Numbers keeps only a reference, so the vector it reads must outlive it.
    size_t left() const { return values_.size() - pos_; }
    bool take(double &out) {
        if (pos_ >= values_.size())
            return false;
        out = values_[pos_++];
        return true;
    }
    // A number beyond a float's range, or NaN, reads as 0: nothing non-finite reaches the scene.
    float real() {
        double v = 0;
        // Reading past the end leaves v at 0, so a short object yields zeros.
        take(v);
        const float f = float(v);
        return std::isfinite(f) ? f : 0.0f;
    }
    // A count whose items each need `stride` more values; false when the object holds fewer.
    bool count(size_t stride, size_t &out) {
        double v = 0;
        // Negative and NaN counts fail !(v >= 0). Example: with 10 values left and stride 3, at
        // most 3 items are believed. A fractional count is truncated, so 2.5 reads as 2.
        if (!take(v) || !(v >= 0) || v > double(left() / std::max<size_t>(stride, 1)))
            return false;
        out = size_t(v);
        return true;
    }

  private:
    const std::vector<double> &values_;
    size_t pos_ = 0;
};

const XObject *childOfType(const XObject &object, const char *type) {
    for (const XObject &child : object.children)
        if (child.type == type)
            return &child;
    return nullptr;
}

uint8_t channel(float value) {
    if (!(value > 0.0f)) // NaN too
        return 0;
    // Clamped to [0,1], then scaled and truncated: 0.5 gives 127.
    return uint8_t(std::min(value, 1.0f) * 255.0f);
}

struct Material {
    // White is the default, and addMesh treats it as no colour to apply.
    uint32_t rgb = 0xFFFFFF;
    std::string texture;
};

struct Face {
    std::vector<uint32_t> corners;
};

class TreeBuilder {
  public:
    TreeBuilder(FrameTree &tree, const MaterialTextures &textures, ModelCounts &counts)
        : tree_(tree), textures_(textures), counts_(counts) {}

    void build(const XDocument &document) {
        // Top-level meshes hang from this node 0, whose name is set here.
        tree_.nodes[0].name = "root";
        // Named materials are collected before the walk, so a mesh can refer to one that is
        // declared after it.
        for (const XObject &object : document.objects)
            if (object.type == "Material" && !object.name.empty())
                namedMaterials_[object.name] = &object;
        for (const XObject &object : document.objects) {
            if (object.type == "Frame")
                readFrame(object, 0);
            else if (object.type == "Mesh")
                readMesh(object, 0);
            else if (object.type == "Material")
                ++counts_.materials;
        }
    }

  private:
    void readFrame(const XObject &frame, int parent) {
        // Limbs are numbered 1, 2, 3 in depth-first file order.
        const int limb = ++highestLimb_;
        const int node = tree_.addNode(parent, limb, frame.name.substr(0, kMaxNameBytes), Matrix{});
        for (const XObject &child : frame.children) {
            if (child.type == "Frame")
                readFrame(child, node);
            else if (child.type == "Mesh")
                readMesh(child, node);
            else if (child.type == "FrameTransformMatrix" && child.numbers.size() == 16)
                tree_.nodes[size_t(node)].local = tree_.nodes[size_t(node)].loaded = matrixOf(child.numbers);
        }
    }

    static Matrix matrixOf(const std::vector<double> &numbers) {
        Matrix m;
        for (int k = 0; k < 16; ++k)
            m.m[k / 4][k % 4] = float(numbers[size_t(k)]);
        return m;
    }

    void readMesh(const XObject &mesh, int node) {
        Numbers numbers(mesh.numbers);
        size_t vertexCount = 0, faceCount = 0;
        // A mesh whose vertex count cannot be believed is dropped whole and is not counted.
        if (!numbers.count(3, vertexCount))
            return;
        auto geometry = std::make_shared<Geometry>();
        geometry->vertices.resize(vertexCount);
        for (Vertex &v : geometry->vertices) {
            v.x = numbers.real();
            v.y = numbers.real();
            v.z = numbers.real();
        }
        std::vector<Face> faces;
        // A stride of 1 is used because each face needs at least its corner count.
        if (numbers.count(1, faceCount)) {
            faces.reserve(faceCount);
            for (size_t f = 0; f < faceCount; ++f) {
                size_t corners = 0;
                // An unreadable corner count ends the face list, but the faces read so far are
                // kept.
                if (!numbers.count(1, corners))
                    break;
                Face face;
                face.corners.reserve(corners);
                bool inside = true;
                for (size_t c = 0; c < corners; ++c) {
                    const double index = numbers.real();
                    // A face with any out-of-range corner loses all its corners, so it yields no
                    // triangles.
                    const bool valid = index >= 0 && index < double(vertexCount);
                    inside = inside && valid;
                    face.corners.push_back(valid ? uint32_t(index) : 0);
                }
                if (!inside)
                    face.corners.clear(); // kept as an empty face so material indexes stay aligned
                faces.push_back(std::move(face));
            }
        }
        ++counts_.meshes;
        counts_.vertices += int(vertexCount);
        for (const Face &face : faces)
            counts_.triangles += face.corners.size() >= 3 ? int(face.corners.size()) - 2 : 0;

        const bool hasNormals = readNormals(mesh, *geometry);
        readTextureCoords(mesh, *geometry);
        std::vector<Material> materials;
        std::vector<uint32_t> faceMaterials;
        // faceMaterials gets one entry per face read, which fillTriangles relies on when it
        // indexes by face.
        readMaterialList(mesh, faces.size(), materials, faceMaterials);

        const int limb = tree_.nodes[size_t(node)].limb;
        // With fewer than two materials, one geometry holds every face, and a mesh with no list
        // gets no material at all.
        if (materials.size() < 2) {
            fillTriangles(*geometry, faces, faceMaterials, -1);
            if (!hasNormals)
                computeNormals(*geometry);
            addMesh(std::move(geometry), node, limb, materials.empty() ? nullptr : &materials[0]);
            return;
        }
        for (size_t m = 0; m < materials.size(); ++m) {
            auto part = std::make_shared<Geometry>();
            // Each part copies the full vertex list, so the face indexes stay valid without
            // remapping.
            part->vertices = geometry->vertices;
            fillTriangles(*part, faces, faceMaterials, int(m));
            // A material that no face uses adds no mesh.
            if (part->indices.empty())
                continue;
            if (!hasNormals)
                computeNormals(*part);
            addMesh(std::move(part), node, limb, &materials[m]);
        }
    }

    // Triangle fans of the faces (those of one material when `only` is not -1).
    static void fillTriangles(Geometry &g, const std::vector<Face> &faces, const std::vector<uint32_t> &materials,
                              int only) {
        for (size_t f = 0; f < faces.size(); ++f) {
            if (only >= 0 && materials[f] != uint32_t(only))
                continue;
            const std::vector<uint32_t> &c = faces[f].corners;
            // Fan order: a pentagon gives (0,1,2), (0,2,3) and (0,3,4). An emptied face gives
            // nothing.
            for (size_t k = 1; k + 1 < c.size(); ++k) {
                g.indices.push_back(c[0]);
                g.indices.push_back(c[k]);
                g.indices.push_back(c[k + 1]);
            }
        }
    }

    // Each vertex gets the normalised sum of the planes of the triangles that use it.
    static void computeNormals(Geometry &g) {
        std::vector<Vec3> sums(g.vertices.size());
        auto position = [&g](uint32_t k) { return Vec3{g.vertices[k].x, g.vertices[k].y, g.vertices[k].z}; };
        for (size_t t = 0; t + 2 < g.indices.size(); t += 3) {
            const uint32_t a = g.indices[t], b = g.indices[t + 1], c = g.indices[t + 2];
            // The plane is normalised before it is summed, so each triangle counts equally
            // whatever its area.
            const Vec3 plane = normalised(cross(position(b) - position(a), position(c) - position(a)));
            sums[a] = sums[a] + plane;
            sums[b] = sums[b] + plane;
            sums[c] = sums[c] + plane;
        }
        for (size_t k = 0; k < sums.size(); ++k) {
            const Vec3 n = normalised(sums[k]);
            g.vertices[k].nx = n.x;
            g.vertices[k].ny = n.y;
            g.vertices[k].nz = n.z;
        }
    }

    static bool readNormals(const XObject &mesh, Geometry &g) {
        const XObject *normals = childOfType(mesh, "MeshNormals");
        if (!normals)
            return false;
        Numbers numbers(normals->numbers);
        size_t count = 0;
        // Normals are used only when there is exactly one per vertex. Only that many are read, and
        // any numbers after them are ignored. On false the caller computes normals instead.
        if (!numbers.count(3, count) || count != g.vertices.size())
            return false;
        for (Vertex &v : g.vertices) {
            v.nx = numbers.real();
            v.ny = numbers.real();
            v.nz = numbers.real();
        }
        return true;
    }

    static void readTextureCoords(const XObject &mesh, Geometry &g) {
        const XObject *coords = childOfType(mesh, "MeshTextureCoords");
        if (!coords)
            return;
        Numbers numbers(coords->numbers);
        size_t count = 0;
        // As with normals, the coordinates are kept only when there is one pair per vertex.
        if (!numbers.count(2, count) || count != g.vertices.size())
            return;
        for (Vertex &v : g.vertices) {
            v.u = numbers.real();
            v.v = numbers.real();
        }
    }

    void readMaterialList(const XObject &mesh, size_t faceCount, std::vector<Material> &materials,
                          std::vector<uint32_t> &faceMaterials) {
        // Every face defaults to material 0 until the list says otherwise.
        faceMaterials.assign(faceCount, 0);
        const XObject *list = childOfType(mesh, "MeshMaterialList");
        if (!list)
            return;
        for (const XObject &child : list->children) {
            if (materials.size() == kMaxMaterials)
                break;
            const XObject *material = &child;
            if (child.isReference()) {
                auto found = namedMaterials_.find(child.name);
                // A reference to a material that was never declared at the top level is skipped,
                // which shifts later list positions down by one.
                if (found == namedMaterials_.end())
                    continue;
                material = found->second;
            } else if (child.type != "Material") {
                continue;
            } else {
                ++counts_.materials;
            }
            materials.push_back(readMaterial(*material));
        }
        Numbers numbers(list->numbers);
        size_t indexes = 0;
        double declared = 0, index = 0;
        // The first number is the declared material count, which is read but not used. The real
        // count of materials is what the children gave.
        if (!numbers.take(declared) || !numbers.count(1, indexes))
            return;
        // A shorter index list repeats its last index for the remaining faces.
        uint32_t last = 0;
        for (size_t f = 0; f < faceCount; ++f) {
            if (f < indexes && numbers.take(index))
                last = index >= 0 && index < double(materials.size()) ? uint32_t(index) : 0;
            faceMaterials[f] = last;
        }
    }

    static Material readMaterial(const XObject &object) {
        Numbers numbers(object.numbers);
        Material material;
        const float r = numbers.real(), g = numbers.real(), b = numbers.real();
        // The first three numbers are taken as red, green and blue; a material with fewer keeps
        // white.
        if (object.numbers.size() >= 3)
            material.rgb = uint32_t(channel(r)) << 16 | uint32_t(channel(g)) << 8 | channel(b);
        if (const XObject *texture = childOfType(object, "TextureFilename"); texture && !texture->strings.empty())
            material.texture = texture->strings.front();
        return material;
    }

    void addMesh(std::shared_ptr<Geometry> geometry, int node, int limb, const Material *material) {
        MeshNode mesh;
        mesh.geometry = std::move(geometry);
        mesh.node = node;
        mesh.limb = limb;
        if (material) {
            // A file texture is preferred. A colour texture is used only when no file texture was
            // made and the colour is not white. Either callback may be empty.
            if (!material->texture.empty() && textures_.file)
                mesh.texture = textures_.file(material->texture);
            if (!mesh.texture && material->rgb != 0xFFFFFF && textures_.colour)
                mesh.texture = textures_.colour(material->rgb);
        }
        tree_.meshes.push_back(std::move(mesh));
    }

    FrameTree &tree_;
    const MaterialTextures &textures_;
    ModelCounts &counts_;
    int highestLimb_ = 0;
    std::unordered_map<std::string, const XObject *> namedMaterials_;
};

constexpr double kLatestKeyFrame = 1e9;

// The keys of one "AnimationKey": type, count, then per key the time, the value count and values.
void readKeys(const XObject &object, AnimationTrack &track) {
    Numbers numbers(object.numbers);
    double type = 0;
    size_t count = 0;
    // A stride of 2 is used because each key needs at least a time and a value count.
    if (!numbers.take(type) || !numbers.count(2, count))
        return;
    for (size_t k = 0; k < count; ++k) {
        double time = 0;
        size_t values = 0;
        if (!numbers.take(time) || !numbers.count(1, values))
            return;
        std::vector<float> v(values);
        // The values are read even for keys that are later passed over, so the position stays on
        // the next key.
        for (float &x : v)
            x = numbers.real();
        // A key at no sensible frame (not a number, or beyond a billion frames) is passed over.
        if (!(std::fabs(time) <= kLatestKeyFrame))
            continue;
        const auto t = float(time);
        // A key whose value count does not fit its type, or whose type is unknown, is dropped.
        if (type == 0 && values == 4) {
            track.rotations.push_back({t, Quaternion{v[0], {v[1], v[2], v[3]}}});
        } else if ((type == 1 || type == 2) && values == 3) {
            (type == 1 ? track.scales : track.positions).push_back({t, Vec3{v[0], v[1], v[2]}});
        } else if (type == 4 && values == 16) {
            // Matrix keys, which many exporters write, are split into the three kinds of key.
            Matrix m;
            for (int i = 0; i < 16; ++i)
                m.m[i / 4][i % 4] = v[size_t(i)];
            auto rowLength = [&m](int r) { return length(Vec3{m.m[r][0], m.m[r][1], m.m[r][2]}); };
            // Scale is taken as the length of each of the first three rows.
            track.scales.push_back({t, Vec3{rowLength(0), rowLength(1), rowLength(2)}});
            track.rotations.push_back({t, keyQuaternion(m)});
            track.positions.push_back({t, m.translationRow()});
        }
    }
}

AnimationTrack readAnimation(const XObject &animation) {
    AnimationTrack track;
    // Stays -1 until bindTracks finds a node with the track's name.
    track.limb = -1;
    for (const XObject &child : animation.children) {
        // The name comes from a frame reference or an inline Frame; if there are several, the last
        // one wins. All AnimationKey children add to the same track.
        if (child.isReference() || child.type == "Frame")
            track.name = child.name.substr(0, kMaxNameBytes);
        else if (child.type == "AnimationKey")
            readKeys(child, track);
    }
    return track;
}

} // namespace

void buildFrameTree(const XDocument &document, FrameTree &tree, const MaterialTextures &textures, ModelCounts *counts) {
    ModelCounts ignored;
    // Counts are optional; without them the tallies go to a local that is thrown away.
    ModelCounts &c = counts ? *counts : ignored;
    TreeBuilder(tree, textures, c).build(document);
    tree.tracks = readLastAnimationSet(document, &c.animationSets);
    bindTracks(tree, tree.tracks);
}

// Only the last top-level AnimationSet is read, but every set is counted.
std::vector<AnimationTrack> readLastAnimationSet(const XDocument &document, int *setCount) {
    const XObject *last = nullptr;
    int sets = 0;
    for (const XObject &object : document.objects) {
        if (object.type == "AnimationSet") {
            last = &object;
            ++sets;
        }
    }
    if (setCount)
        *setCount = sets;
    std::vector<AnimationTrack> tracks;
    if (!last)
        return tracks;
    for (const XObject &child : last->children)
        if (child.type == "Animation")
            tracks.push_back(readAnimation(child));
    return tracks;
}

void bindTracks(const FrameTree &tree, std::vector<AnimationTrack> &tracks) {
    std::unordered_map<std::string, int> limbs;
    for (const FrameNode &node : tree.nodes)
        limbs.emplace(node.name, node.limb);
    for (AnimationTrack &track : tracks) {
        auto found = limbs.find(track.name);
        track.limb = found == limbs.end() ? -1 : found->second;
    }
}

} // namespace engine3d::models
