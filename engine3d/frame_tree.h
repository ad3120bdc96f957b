// The geometry hierarchy every object owns: FrameNodes (a name, a local matrix, the limb number
// they carry, a parent, a first child and a next sibling) and the MeshNodes hung on them (vertices,
// a triangle index list, a texture, visibility), with the object's animation tracks.
//
// Correctness rules:
//  1. Node 0 is the root and carries limb 0; every other node has a parent and sits in its
//     parent's child list exactly once.
//  2. Geometry is shared between clones and copied before it is changed (geometryToChange), so
//     changing or deleting one object never touches another's picture.
//  3. A MeshNode's texture slot is a counted reference in the texture table; whoever copies or
//     drops a MeshNode adjusts the count (the Scene does, never the tree itself).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "engine3d/render_device.h"

namespace engine3d {

// Vertices and their triangle list; what a vertex buffer on the device is made from.
struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices; // three per triangle
    uint64_t version = 1;          // changes with every change of the vertices
    // The device's copy, made when first drawn and made again after a change.
    std::unique_ptr<DeviceBuffer> buffer;
    uint64_t bufferVersion = 0;
    // Handed to every object made as the same shape (the scene's shape cache): never changed in place.
    bool sharedShape = false;

    Geometry() = default;
    // A copy of the vertices and indices, without the device's buffer.
    Geometry(const Geometry &other) : vertices(other.vertices), indices(other.indices), version(other.version) {}
};

struct MeshNode {
    std::shared_ptr<Geometry> geometry;
    int node = 0; // the FrameNode it hangs on
    int limb = 0; // that node's limb number
    bool visible = true;
    int32_t texture = 0; // texture slot, 0 untextured (a counted reference)
};

struct FrameNode {
    std::string name;
    Matrix local;  // relative to the parent (the root's is the object's transform)
    Matrix loaded; // what the node was made or loaded with (its offset is the limb's default)
    int limb = 0;
    int parent = -1, firstChild = -1, nextSibling = -1;
};

// One animated node: rotation, scale and position keys at frame times.
struct AnimationTrack {
    struct RotationKey {
        float time = 0;
        Quaternion value;
    };
    struct VectorKey {
        float time = 0;
        Vec3 value;
    };
    int limb = 0;
    std::string name;
    std::vector<RotationKey> rotations;
    std::vector<VectorKey> scales;
    std::vector<VectorKey> positions;
};

struct BoundingBox {
    Vec3 min, max;
    bool empty = true;
    void add(const Vec3 &p);
};

class FrameTree {
  public:
    FrameTree();

    std::vector<FrameNode> nodes; // nodes[0] is the root
    std::vector<MeshNode> meshes;
    std::vector<AnimationTrack> tracks;
    // Orientation baked in by fix object pivot, applied before everything below the root.
    Matrix pivot;
    // The animation pose of the root node (a track driving limb 0), applied after the pivot.
    Matrix rootPose;

    // The node that carries a limb number, -1 when none does.
    int nodeOf(int limb) const;
    // A new node under `parent` (appended after its last child); its index.
    int addNode(int parent, int limb, const std::string &name, const Matrix &local);
    // Moves `node` and its subtree under `newParent`; false when either is missing or the move would
    // put a node under itself.
    bool link(int node, int newParent);
    // Nodes in tree order: a node, then its children's subtrees, first child first.
    std::vector<int> treeOrder() const;
    // Meshes in tree order of their nodes, each node's meshes in the order they were added.
    std::vector<int> meshesInTreeOrder() const;

    // Every node's combined matrix: its local matrix times its parent's, the root's taken as
    // pivot x rootPose x rootPre x objectWorld (rootPre: limb 0's own transform).
    void combinedMatrices(const Matrix &objectWorld, const Matrix &rootPre, std::vector<Matrix> &out) const;

    // Bounds of every vertex in model space (node matrices applied, not the root's own).
    BoundingBox bounds() const;
    // Bounds of the first mesh's vertices alone.
    BoundingBox firstMeshBounds() const;
    // Largest distance of any vertex (model space) from `centre`.
    float radiusAround(const Vec3 &centre) const;

    // The geometry of a mesh ready to be changed: copied first when another tree shares it.
    Geometry &geometryToChange(int mesh);

  private:
    mutable std::vector<int> walk_; // scratch of combinedMatrices
};

} // namespace engine3d
