/*
 * Reads model files into parsed X documents and builds object trees and animation from them.
 * readModelDocument reads a file up to kMaxModelFileBytes, turns 3DS content into X text first,
 * and parses the result. readIntoTree then builds the frame tree, passing each texture name a
 * material gives to findTextureFile and loading what it finds through the texture table.
 * makeModelReaders wraps these in the ModelReaders callbacks; its object reader holds the scene by
 * reference, so the scene must outlive the readers.
 */
#include "engine3d/models/model_loading.h"

#include <filesystem>
#include <iostream>

#include "display/codecs/image_codec.h"
#include "engine3d/animation.h"
#include "engine3d/models/x_animation.h"
#include "engine3d/models/x_model.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace engine3d::models {
namespace {

// The ending after the last dot, lower-cased, and empty when there is no dot or the dot belongs to
// a folder: "Models/Robot.X" gives "x", and "dir.v2/robot" gives "".
std::string lowerEnding(const std::string &path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ending = path.substr(dot + 1);
    for (char &c : ending)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ending;
}

// The error_code overload turns a failing check into false instead of an exception.
bool isFile(const std::string &path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// An empty folder means the current directory; the entry name that comes back is joined to the
// folder by followNoCase, and an empty one ends the walk.
std::string entryNoCase(const std::string &folder, const std::string &name) {
    return platform::findCaseInsensitive(folder.empty() ? "." : folder, name);
}

// Follows the components of a Windows-style relative name from `folder`, each matched without
// regard to case; empty when one is missing.
std::string followNoCase(std::string folder, const std::string &name) {
    // Empty parts and "." are skipped, and ".." steps up one folder: from "media",
    // "..\Tex\wood.bmp" goes up to "", then matches "Tex" in the current directory and "wood.bmp"
    // inside it.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            folder = std::filesystem::path(folder).parent_path().string();
            continue;
        }
        const std::string found = entryNoCase(folder, part);
        if (found.empty())
            return {};
        // The entry name as found on disk is used, so the result has the host's case; an empty
        // folder takes the name alone.
        folder = folder.empty() ? found : folder + "/" + found;
    }
    return folder;
}

// Replaces the ending after the last dot, keeping the dot, or adds one when the last component has
// none: "wood.tga" gives "wood.bmp", and "tex.d/wood" gives "tex.d/wood.bmp".
std::string withEnding(const std::string &name, const char *ending) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + "." + ending;
    return name.substr(0, dot + 1) + ending;
}

// A texture of the texture table from an image file; 0 when the file cannot be read.
int32_t loadTexture(TextureTable &textures, const std::string &path) {
    // A slot already cached for this path is returned without reading the file again.
    if (const int32_t cached = textures.cached(path))
        return cached;
    display::ImageCodec codec;
    const auto surface = codec.read(path, 32);
    if (!surface || surface->width <= 0 || surface->height <= 0)
        return 0;
    // The whole image becomes one texture; a zero slot is not cached, so a later call tries the
    // file again.
    const int32_t slot = textures.fromSurface(*surface, 0, 0, surface->width, surface->height);
    if (slot)
        textures.cache(slot, path);
    return slot;
}

// The folder part of a name as the program wrote it ("" without one).
std::string programFolderOf(const std::string &name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The texture callback holds the scene and the table by reference, so both must stay alive while
// buildFrameTree uses `sources`; a texture that is not found gives slot 0.
ModelRead readIntoTree(Scene &scene, const std::string &path, const std::string &name, FrameTree &tree,
                       TextureTable &textures) {
    XDocument document;
    std::string error;
    const auto trace = [](const std::string &line) { std::cout << line; };
    const ModelRead read = readModelDocument(path, document, error, trace);
    if (read != ModelRead::Read)
        return read;
    const std::string folder = platform::folderOf(path);
    MaterialTextures sources;
    const std::string programFolder = programFolderOf(name);
    sources.file = [&scene, &textures, folder, programFolder](const std::string &texture) -> int32_t {
        const std::string found = findTextureFile(texture, folder, scene.resolveMedia, programFolder);
        return found.empty() ? 0 : loadTexture(textures, found);
    };
    sources.colour = [&textures](uint32_t rgb) { return textures.fromColour(rgb); };
    buildFrameTree(document, tree, sources);
    return ModelRead::Read;
}

} // namespace

// The tracks are bound to the tree's nodes before they are appended, and `total` goes to
// appendTracks unchanged.
void appendFromDocument(const XDocument &document, FrameTree &tree, float start, float total) {
    std::vector<AnimationTrack> tracks = readLastAnimationSet(document);
    bindTracks(tree, tracks);
    appendTracks(tree, tracks, start, total);
}

ModelRead readModelDocument(const std::string &path, XDocument &document, std::string &error,
                            const ThreeDsTrace &trace) {
    std::string bytes;
    // Any failed read counts as NotFound, including a file above the size limit.
    if (platform::readBoundedFile(path, bytes, kMaxModelFileBytes, &error) != platform::ReadOutcome::Read)
        return ModelRead::NotFound;
    // The content decides, so a model under an unexpected ending still loads; a file that is
    // neither kind goes by its ending.
    const bool threeDs = bytes.size() >= 2 && uint8_t(bytes[0]) == 0x4D && uint8_t(bytes[1]) == 0x4D;
    // A file that starts with neither the 3DS main chunk id nor "xof " but ends in ".3ds" still
    // goes to the converter, which then refuses it, giving ConversionFailed.
    if (threeDs || (bytes.compare(0, 4, "xof ") != 0 && lowerEnding(path) == "3ds")) {
        std::string text;
        if (convertThreeDsToX(bytes, text, trace) != ThreeDsStatus::Converted) {
            error = "not a 3DS file";
            return ModelRead::ConversionFailed;
        }
        bytes = std::move(text);
    }
    return parseXDocument(bytes, document, error) ? ModelRead::Read : ModelRead::Failed;
}

// With name "tex\wood.tga" and program folder "models", the order is media("models\tex\wood.tga"),
// media("tex\wood.tga"), "tex\wood.tga" below the model's folder, "wood.tga" in that folder, then
// the same four for "tex\wood.bmp" and "tex\wood.dds"; the first regular file wins.
std::string findTextureFile(const std::string &name, const std::string &modelFolder,
                            const std::function<std::string(const std::string &)> &media,
                            const std::string &modelProgramFolder) {
    if (name.empty())
        return {};
    const size_t slash = name.find_last_of("/\\");
    for (const std::string &candidate : {name, withEnding(name, "bmp"), withEnding(name, "dds")}) {
        if (media && !modelProgramFolder.empty()) {
            const std::string packed = media(modelProgramFolder + "\\" + candidate);
            if (isFile(packed))
                return packed;
        }
        if (media) {
            const std::string packed = media(candidate);
            if (isFile(packed))
                return packed;
        }
        const std::string beside = followNoCase(modelFolder, candidate);
        if (isFile(beside))
            return beside;
        // `slash` comes from the original name; the candidates differ only in their ending, so
        // they have the same folders.
        if (slash != std::string::npos) {
            const std::string alone = followNoCase(modelFolder, candidate.substr(candidate.find_last_of("/\\") + 1));
            if (isFile(alone))
                return alone;
        }
    }
    return {};
}

ModelReaders makeModelReaders(Scene &scene) {
    ModelReaders readers;
    readers.readObject = [&scene](const std::string &path, const std::string &name, FrameTree &tree,
                                  TextureTable &textures) { return readIntoTree(scene, path, name, tree, textures); };
    // Animation from a file starts at `frame`, and the tree's last key time before the append is
    // passed as the total; no trace is given, so a 3DS file converts silently.
    readers.appendAnimation = [](const std::string &path, FrameTree &tree, float frame) {
        XDocument document;
        std::string error;
        if (readModelDocument(path, document, error) != ModelRead::Read)
            return false;
        appendFromDocument(document, tree, frame, lastKeyTime(tree));
        return true;
    };
    // Endings are compared exactly, so "X" is not taken.
    readers.takes = [](const std::string &ending) { return ending == "x" || ending == "3ds"; };
    return readers;
}

} // namespace engine3d::models
