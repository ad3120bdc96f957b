// Model files on disk: reading an X or 3DS file into a parsed X document, finding the textures a
// model names, and the readers the object store's load commands call (engine3d/model_files.h).
#pragma once

#include <functional>
#include <string>

#include "engine3d/model_files.h"
#include "engine3d/models/three_ds.h"
#include "engine3d/models/x_document.h"

namespace vm {
struct Machine;
}

namespace engine3d {
class Scene;
class FrameTree;
} // namespace engine3d

namespace engine3d::models {

// Model files larger than this are refused before they are read.
inline constexpr size_t kMaxModelFileBytes = 512u << 20;

// Reads a model file ("3ds" ending: converted first, its trace given to `trace`) into a document.
// NotFound when it cannot be opened, ConversionFailed when a 3DS file is not one, Failed (with
// `error`) when the X text is broken.
ModelRead readModelDocument(const std::string &path, XDocument &document, std::string &error,
                            const ThreeDsTrace &trace = {});

// The host path of a texture a model names, or empty when none is found. Tried in turn: the name
// as written, with the ending ".bmp", with the ending ".dds"; each first through `media` (a game's
// packed media, then the program's path mapping), in the folder the program named the model in
// (`modelProgramFolder`, "models" for "models\robot.x") and then as it stands, then in the model's
// folder on the host (the name's folders followed without regard to case), then by its last
// component alone in the model's folder.
std::string findTextureFile(const std::string &name, const std::string &modelFolder,
                            const std::function<std::string(const std::string &)> &media,
                            const std::string &modelProgramFolder = {});

// Appends the last animation set of a file to the tree's tracks (see appendTracks).
void appendFromDocument(const XDocument &document, FrameTree &tree, float start, float total);

// The readers of X and 3DS files for the scene's load commands.
ModelReaders makeModelReaders(Scene &scene);

// Save object animation, append animation from file pair and convert 3DS to X.
void registerModelCommands(vm::Machine &m);

} // namespace engine3d::models
