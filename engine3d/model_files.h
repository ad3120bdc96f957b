// Where model file readers plug into the object store: load object, load mesh and append object
// animation hand a file to these, and build objects and meshes from the FrameTree they fill.
// Until a reader is installed those commands report the file type as not supported.
#pragma once

#include <functional>
#include <string>

namespace engine3d {

class FrameTree;
class TextureTable;

enum class ModelRead { Read, NotFound, NotSupported, ConversionFailed, Failed };

struct ModelReaders {
    // Fills a fresh tree (nodes with limb numbers, meshes with texture references taken from
    // `textures`, animation tracks) from a model file: `path` on the host, `name` as the program
    // gave it (a packed game's textures are named relative to it).
    std::function<ModelRead(const std::string &path, const std::string &name, FrameTree &tree, TextureTable &textures)>
        readObject;
    // Appends the file's animation keys to the tree's tracks, shifted to start at `frame`.
    std::function<bool(const std::string &path, FrameTree &tree, float frame)> appendAnimation;
    // The lower-case file endings the readers take ("x", "3ds").
    std::function<bool(const std::string &ending)> takes;
};

} // namespace engine3d
