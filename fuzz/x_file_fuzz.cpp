// Fuzzes the X model file reader with untrusted bytes: the header, the text and binary tokenizers,
// MSZIP inflation, the data object tree, and building a FrameTree with its animation tracks. Every
// mesh built must stay inside its own vertices, and the animation a model carries must save to a
// text file that reads back.
// Links: zv_engine3d
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine3d/models/x_animation.h"
#include "engine3d/models/x_document.h"
#include "engine3d/models/x_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace engine3d::models;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    XDocument document;
    std::string error;
    if (!parseXDocument(bytes, document, error)) {
        if (error.empty())
            std::abort(); // a failure must say why
        return 0;
    }
    engine3d::FrameTree tree;
    ModelCounts counts;
    buildFrameTree(document, tree, {}, &counts);
    for (const engine3d::MeshNode &mesh : tree.meshes)
        for (uint32_t index : mesh.geometry->indices)
            if (index >= mesh.geometry->vertices.size())
                std::abort();
    XDocument saved;
    if (!parseXDocument(animationFileText(tree), saved, error))
        std::abort();
    return 0;
}
