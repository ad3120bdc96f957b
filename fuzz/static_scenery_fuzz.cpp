// Fuzzes the static scenery file reader with untrusted bytes; a file it takes is put into a
// StaticWorld (its geometry may hold any float) and tested with a moving box and lines of sight,
// which must answer without a NaN.
// Links: zv_engine3d
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine3d/collision/static_file.h"

using namespace engine3d::collision;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    StaticFile file;
    std::string why;
    if (!decodeStaticFile(bytes, file, why)) {
        if (why.empty() || !file.groups.empty() || !file.boxes.empty())
            std::abort();
        return 0;
    }
    StaticWorld world;
    for (StaticFile::Group &group : file.groups)
        for (StaticPiece &piece : group.pieces) {
            bool newGroup = false;
            world.addStoredPiece(group.textureNumber, std::move(piece), newGroup);
        }
    for (const auto &b : file.boxes)
        world.addBox({b[0], b[1], b[2]}, {b[3], b[4], b[5]});
    StaticFile again;
    if (!decodeStaticFile(encodeStaticFile(world), again, why))
        std::abort();
    DVec3 correction, hit;
    world.boxHit({{-1, -1, -1}, {1, 1, 1}}, {{-0.5, -1, -1}, {1.5, 1, 1}}, correction);
    world.lineOfSight({-100, 0, 0}, {100, 0, 0}, 0, hit);
    if (!correction.finite() || !hit.finite())
        std::abort();
    world.lineOfSight({0, -100, 0}, {0, 100, 0}, 2, hit);
    if (!hit.finite())
        std::abort();
    return 0;
}
