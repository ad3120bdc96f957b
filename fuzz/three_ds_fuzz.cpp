// Fuzzes the 3DS conversion with untrusted bytes: the chunk walk, the counts of vertex, face,
// mapping and key lists, the keyframer hierarchy, and the X text written from them, which must
// always be a file the X reader reads.
// Links: zv_engine3d
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine3d/models/three_ds.h"
#include "engine3d/models/x_document.h"
#include "engine3d/models/x_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace engine3d::models;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::string text;
    if (convertThreeDsToX(bytes, text) != ThreeDsStatus::Converted)
        return 0;
    XDocument document;
    std::string error;
    if (!parseXDocument(text, document, error))
        std::abort(); // the conversion wrote a file its own reader refuses
    engine3d::FrameTree tree;
    buildFrameTree(document, tree, {});
    return 0;
}
