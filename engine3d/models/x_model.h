// Turns the data objects of an X file into an object's FrameTree: a root node "root" (limb 0), one
// node per frame with limb numbers in depth-first order, the frame matrices, one MeshNode per mesh
// (or per material of a mesh that uses several), their textures, and the animation tracks of the
// file's last animation set bound to the nodes by name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine3d/frame_tree.h"
#include "engine3d/models/x_document.h"

namespace engine3d::models {

// Where the textures of materials come from; each returns a texture slot holding one reference,
// or 0 when there is none.
struct MaterialTextures {
    std::function<int32_t(const std::string &fileName)> file;
    std::function<int32_t(uint32_t rgb)> colour;
};

// What a file declared, for tests and tools: meshes read, their vertices and triangles (faces
// after splitting into triangles), material objects met, and animation sets.
struct ModelCounts {
    int meshes = 0;
    int vertices = 0;
    int triangles = 0;
    int materials = 0;
    int animationSets = 0;
};

// Fills a fresh tree from a parsed file. Broken parts (a mesh whose data is too short, a face with
// an index past the vertices) are skipped, never trusted.
void buildFrameTree(const XDocument &document, FrameTree &tree, const MaterialTextures &textures,
                    ModelCounts *counts = nullptr);

// The tracks of the last animation set of a file, not yet bound to any node (limb -1).
std::vector<AnimationTrack> readLastAnimationSet(const XDocument &document, int *setCount = nullptr);

// Gives every track the limb number of the node named like it (-1 when none is).
void bindTracks(const FrameTree &tree, std::vector<AnimationTrack> &tracks);

} // namespace engine3d::models
