// Load and save static objects: the StaticWorld to and from a static scenery file, with each
// texture group's texture beside it as a DDS file named after the scenery file.
#include "engine3d/collision/static_file_commands.h"

#include <filesystem>
#include <string>

#include "display/codecs/image_codec.h"
#include "engine3d/collision/object_collision.h"
#include "engine3d/collision/static_file.h"
#include "engine3d/command_support.h"
#include "platform/files.h"

namespace engine3d {
namespace {

std::string textureFileName(const std::string &sceneryFile, int32_t number) {
    return sceneryFile + "_" + std::to_string(number) + ".dds";
}

// The texture of a stored group: one of that name already loaded, or read from its file; 0 when
// neither is there.
int32_t groupTexture(Scene &s, const std::string &name) {
    if (const int32_t cached = s.textures.cached(name))
        return cached;
    display::ImageCodec codec;
    const display::codecs::DecodeResult decoded = codec.decodeFile(name);
    if (!decoded.ok())
        return 0;
    const display::Surface surface = display::surfaceFromImage(decoded.image, 32);
    const int32_t texture = s.textures.fromSurface(surface, 0, 0, surface.width, surface.height);
    if (texture)
        s.textures.cache(texture, name);
    return texture;
}

} // namespace

void loadStaticObjects(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    collision::ObjectCollision *c = collision::collisionOf(m);
    if (!s || !c)
        return;
    const std::string name = op.text(0);
    const std::string path = s->resolveMedia ? s->resolveMedia(name) : name;
    std::string bytes;
    if (!platform::readFile(path, bytes)) {
        std::error_code error;
        if (!std::filesystem::exists(path, error) && !error)
            platform::writeFileAtomically(path, "");
        return;
    }
    collision::StaticFile file;
    std::string why;
    if (bytes.empty() || !collision::decodeStaticFile(bytes, file, why))
        return; // an empty or damaged file leaves the world as it is
    for (const int32_t texture : c->world.clear())
        s->textures.release(texture);
    for (collision::StaticFile::Group &group : file.groups) {
        const int32_t texture =
            group.textureNumber > 0 ? groupTexture(*s, textureFileName(path, group.textureNumber)) : 0;
        // The world's group of this texture holds the one reference taken; a file group that made
        // none (no pieces, or a texture another group has) gives it back.
        bool madeGroup = false;
        for (collision::StaticPiece &piece : group.pieces) {
            bool newGroup = false;
            c->world.addStoredPiece(texture, std::move(piece), newGroup);
            madeGroup = madeGroup || newGroup;
        }
        if (!madeGroup)
            s->textures.release(texture);
    }
    for (const auto &b : file.boxes)
        c->world.addBox({b[0], b[1], b[2]}, {b[3], b[4], b[5]});
}

void saveStaticObjects(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    collision::ObjectCollision *c = collision::collisionOf(m);
    if (!s || !c || c->world.empty())
        return;
    const std::string path = op.text(0);
    display::ImageCodec codec;
    for (const collision::TextureGroup &g : c->world.groups) {
        if (!s->textures.isUsed(g.texture))
            continue;
        const TextureEntry &t = s->textures[g.texture];
        display::codecs::DecodedImage picture(t.width, t.height);
        if (picture.pixels.size() == t.texels.size())
            picture.pixels = t.texels;
        codec.writeImage(picture, textureFileName(path, g.texture));
    }
    platform::writeFileAtomically(path, collision::encodeStaticFile(c->world));
}

} // namespace engine3d
