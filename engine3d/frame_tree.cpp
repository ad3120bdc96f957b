/*
 * Builds and walks an object's frame hierarchy, kept as index-linked first-child and next-sibling
 * lists inside the nodes vector, with node 0 as the root. addNode and link maintain those lists,
 * while treeOrder and combinedMatrices walk them parents first. bounds and radiusAround take
 * combined matrices computed with identity world and limb 0 transforms. BoundingBox accumulates
 * points, and geometryToChange gives copy-on-write access to a mesh's geometry.
 */
#include "engine3d/frame_tree.h"

#include <algorithm>

namespace engine3d {

void BoundingBox::add(const Vec3 &p) {
    // The first point sets both corners, so a default Vec3 never leaks into the box.
    if (empty) {
        min = max = p;
        empty = false;
        return;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

FrameTree::FrameTree() {
    // The root exists from construction, so parent 0 is always a valid argument to addNode.
    nodes.push_back(FrameNode{});
}

int FrameTree::nodeOf(int limb) const {
    // A linear scan where the lowest index wins if two nodes carry the same limb.
    for (size_t k = 0; k < nodes.size(); ++k)
        if (nodes[k].limb == limb)
            return int(k);
    return -1;
}

int FrameTree::addNode(int parent, int limb, const std::string &name, const Matrix &local) {
    FrameNode node;
    node.name = name;
    node.local = node.loaded = local;
    node.limb = limb;
    node.parent = parent;
    const int index = int(nodes.size());
    nodes.push_back(node);
    // The pointer is taken only after push_back, because the push may reallocate nodes and
    // invalidate pointers into it; `parent` must already be a valid index.
    int *link = &nodes[size_t(parent)].firstChild;
    while (*link >= 0)
        link = &nodes[size_t(*link)].nextSibling;
    *link = index;
    return index;
}

bool FrameTree::link(int node, int newParent) {
    const int count = int(nodes.size());
    // Node 0 can never be moved, which keeps the root in place.
    if (node <= 0 || node >= count || newParent < 0 || newParent >= count || node == newParent)
        return false;
    // Walks up from the new parent; meeting `node` means the move would form a cycle. For example,
    // linking node 2 under its own child 5 fails here.
    for (int up = newParent; up >= 0; up = nodes[size_t(up)].parent)
        if (up == node)
            return false;
    // Out of the old parent's child list...
    int *at = &nodes[size_t(nodes[size_t(node)].parent)].firstChild;
    while (*at >= 0 && *at != node)
        at = &nodes[size_t(*at)].nextSibling;
    // If `node` is not found in its parent's list, nothing is unlinked, but it is still appended
    // to the new list.
    if (*at == node)
        *at = nodes[size_t(node)].nextSibling;
    nodes[size_t(node)].nextSibling = -1;
    // ...and at the end of the new one's.
    nodes[size_t(node)].parent = newParent;
    at = &nodes[size_t(newParent)].firstChild;
    while (*at >= 0)
        at = &nodes[size_t(*at)].nextSibling;
    *at = node;
    return true;
}

std::vector<int> FrameTree::treeOrder() const {
    std::vector<int> order;
    order.reserve(nodes.size());
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int node = stack.back();
        stack.pop_back();
        order.push_back(node);
        // Children are pushed last first, so the first child comes out next.
        std::vector<int> children;
        // The size bound stops collection once there are more children than nodes, so a looped
        // sibling chain cannot grow the list forever.
        for (int c = nodes[size_t(node)].firstChild; c >= 0 && children.size() <= nodes.size();
             c = nodes[size_t(c)].nextSibling)
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return order;
}

std::vector<int> FrameTree::meshesInTreeOrder() const {
    std::vector<int> out;
    out.reserve(meshes.size());
    // Costs nodes times meshes. The meshes of one node keep their vector order.
    for (int node : treeOrder())
        for (size_t k = 0; k < meshes.size(); ++k)
            if (meshes[k].node == node)
                out.push_back(int(k));
    return out;
}

void FrameTree::combinedMatrices(const Matrix &objectWorld, const Matrix &rootPre, std::vector<Matrix> &out) const {
    out.resize(nodes.size());
    // Most objects carry no pivot, pose or limb 0 transform: skip multiplying by the identity.
    const Matrix identity;
    Matrix root = objectWorld;
    // Folds in rootPre, then rootPose, then pivot, which gives pivot x rootPose x rootPre x
    // objectWorld. Skipping an identity factor leaves the product unchanged.
    for (const Matrix *before : {&rootPre, &rootPose, &pivot})
        if (!(*before == identity))
            root = *before * root;
    out[0] = root;
    if (nodes.size() == 1)
        return;
    // Parents before children, walked with a stack rather than recursion: a chain of linked limbs
    // may be as deep as the tree is large.
    std::vector<int> &stack = walk_;
    // Reuses the walk_ scratch to avoid a fresh allocation on each call. A parent's matrix is
    // final before its children are pushed, so sibling order does not matter.
    stack.assign(1, 0);
    while (!stack.empty()) {
        const int parent = stack.back();
        stack.pop_back();
        for (int c = nodes[size_t(parent)].firstChild; c >= 0; c = nodes[size_t(c)].nextSibling) {
            out[size_t(c)] = nodes[size_t(c)].local * out[size_t(parent)];
            stack.push_back(c);
        }
    }
}

BoundingBox FrameTree::bounds() const {
    std::vector<Matrix> combined;
    // Identity world and limb 0 transforms; pivot, rootPose and node locals still apply.
    combinedMatrices(Matrix::identity(), Matrix::identity(), combined);
    BoundingBox box;
    for (const MeshNode &mesh : meshes)
        for (const Vertex &v : mesh.geometry->vertices)
            box.add(transformPoint({v.x, v.y, v.z}, combined[size_t(mesh.node)]));
    return box;
}

BoundingBox FrameTree::firstMeshBounds() const {
    // Raw vertices: no node matrix, pivot or pose is applied.
    BoundingBox box;
    if (!meshes.empty())
        for (const Vertex &v : meshes.front().geometry->vertices)
            box.add({v.x, v.y, v.z});
    return box;
}

float FrameTree::radiusAround(const Vec3 &centre) const {
    std::vector<Matrix> combined;
    combinedMatrices(Matrix::identity(), Matrix::identity(), combined);
    float radius = 0;
    for (const MeshNode &mesh : meshes)
        for (const Vertex &v : mesh.geometry->vertices)
            radius = std::max(radius, length(transformPoint({v.x, v.y, v.z}, combined[size_t(mesh.node)]) - centre));
    return radius;
}

Geometry &FrameTree::geometryToChange(int mesh) {
    std::shared_ptr<Geometry> &g = meshes[size_t(mesh)].geometry;
    // Copies when another owner holds the pointer or the geometry is a cached shape. The copy
    // drops the device buffer and sharedShape, and the version bump then makes any buffer built
    // from an older version stale.
    if (g.use_count() > 1 || g->sharedShape)
        g = std::make_shared<Geometry>(*g);
    ++g->version;
    return *g;
}

} // namespace engine3d
