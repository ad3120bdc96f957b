/*
 * Keeps a pool of textures, each with its texels in memory, a reference count and a device copy
 * made only when needed. fromSurface copies a rectangle of a picture into texels; fromImage shares
 * through the image slot's texture link, and fromColour shares through the name cache.
 * refreshFromImage recopies the texels and raises version, and deviceTexture remakes the device
 * copy whenever version or the mipmap flag no longer match what it was built from. release lowers
 * the count and, at 0, frees the slot and its cache name.
 */
#include "engine3d/textures.h"

#include <new>

#include "display/surface.h"
#include "sprites/image_table.h"

namespace engine3d {

void texelsFromSurface(const display::Surface &surface, int left, int top, int width, int height,
                       std::vector<uint32_t> &out) {
    // Every texel starts at 0, so parts of the rectangle outside the surface stay fully
    // transparent; a 4 by 3 rectangle gets 12 texels.
    out.assign(size_t(width) * size_t(height), 0);
    const uint32_t key = surface.layout.pack(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = left + x, sy = top + y;
            if (!surface.contains(sx, sy))
                continue;
            const uint32_t pixel = surface.pixel(sx, sy);
            const uint32_t alpha = pixel == key ? 0u : 0xFF000000u;
            out[size_t(y) * size_t(width) + size_t(x)] = alpha | surface.layout.unpack(pixel);
        }
    }
}

TextureTable::TextureTable() : pool_(2, 4) {
    clear();
}

void TextureTable::clear() {
    pool_.clear();
    cache_.clear();
    pool_.allocate(); // slot 0: untextured
}

int32_t TextureTable::allocate() {
    const int32_t slot = pool_.allocate();
    // A new texture starts with the one reference handed to the caller; a failed pool allocation
    // comes back as 0, the untextured value.
    if (slot > 0)
        pool_[slot].references = 1;
    return slot > 0 ? slot : 0;
}

int32_t TextureTable::fromSurface(const display::Surface &surface, int left, int top, int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    const int32_t slot = allocate();
    if (!slot)
        return 0;
    TextureEntry &t = pool_[slot];
    try {
        texelsFromSurface(surface, left, top, width, height, t.texels);
    } catch (const std::bad_alloc &) {
        // Running out of memory frees the slot again, so no half-built texture stays in the pool.
        pool_.free(slot);
        return 0;
    }
    t.width = width;
    t.height = height;
    return slot;
}

int32_t TextureTable::fromImage(display::ImageTable &images, int32_t imageSlot) {
    if (!images.isUsed(imageSlot))
        return 0;
    display::ImageSlot &image = images[imageSlot];
    if (!image.inUse || !image.surface)
        return 0;
    // The image's texture is shared while it still belongs to this picture.
    if (isUsed(image.texture)) {
        TextureEntry &t = pool_[image.texture];
        // The link in image.texture adds no reference of its own, so that slot may have been freed
        // and reused; a matching slot and generation show it is still this image's texture.
        if (t.imageSlot == imageSlot && t.imageGeneration == image.generation) {
            ++t.references;
            return image.texture;
        }
    }
    const int32_t slot = fromSurface(*image.surface, image.left, image.top, image.width, image.height);
    if (!slot)
        return 0;
    TextureEntry &t = pool_[slot];
    t.imageSlot = imageSlot;
    t.imageGeneration = image.generation;
    t.imageVersion = image.pictureVersion;
    t.colourKeyed = image.textureMode == 2;
    // The image now links to the new texture, both for later calls here and for refreshFromImage.
    image.texture = slot;
    return slot;
}

int32_t TextureTable::fromColour(uint32_t rgb) {
    // Only the low 24 bits count, so 0x12345678 and 0x345678 share the cache name 3430008.
    rgb &= 0xFFFFFF;
    const std::string name = std::to_string(rgb);
    if (const int32_t found = cached(name))
        return found;
    const int32_t slot = allocate();
    if (!slot)
        return 0;
    TextureEntry &t = pool_[slot];
    t.width = t.height = 1;
    t.texels.assign(1, 0xFF000000u | rgb);
    cache(slot, name);
    return slot;
}

int32_t TextureTable::cached(const std::string &name) {
    const auto at = cache_.find(name);
    if (at == cache_.end() || !isUsed(at->second))
        return 0;
    // A name whose slot was freed is not reported, so the caller makes a new texture.
    ++pool_[at->second].references;
    return at->second;
}

void TextureTable::cache(int32_t slot, const std::string &name) {
    if (!isUsed(slot))
        return;
    pool_[slot].name = name;
    cache_[name] = slot;
}

void TextureTable::addReference(int32_t slot) {
    if (isUsed(slot))
        ++pool_[slot].references;
}

void TextureTable::release(int32_t slot, bool force) {
    if (!isUsed(slot))
        return;
    TextureEntry &t = pool_[slot];
    if (--t.references > 0 && !force)
        return;
    if (!t.name.empty()) {
        const auto at = cache_.find(t.name);
        // The name is removed only while it still maps to this slot, because cache may have moved
        // it to a newer texture.
        if (at != cache_.end() && at->second == slot)
            cache_.erase(at);
    }
    pool_.free(slot);
}

void TextureTable::refreshFromImage(int32_t slot, const display::ImageTable &images) {
    if (!isUsed(slot))
        return;
    TextureEntry &t = pool_[slot];
    if (t.imageSlot <= 0 || !images.isUsed(t.imageSlot))
        return;
    const display::ImageSlot &image = images[t.imageSlot];
    // Only while the image still links to this texture: a rotated or reloaded image has let go.
    if (image.texture != slot || image.generation != t.imageGeneration || image.pictureVersion == t.imageVersion ||
        !image.inUse || !image.surface)
        return;
    try {
        texelsFromSurface(*image.surface, image.left, image.top, image.width, image.height, t.texels);
    } catch (const std::bad_alloc &) {
        return;
    }
    t.width = image.width;
    t.height = image.height;
    t.imageVersion = image.pictureVersion;
    // A higher version makes deviceTexture remake the device copy on the next draw.
    ++t.version;
}

DeviceTexture *TextureTable::deviceTexture(int32_t slot, RenderDevice &device) {
    if (!isUsed(slot))
        return nullptr;
    TextureEntry &t = pool_[slot];
    if (t.texels.empty())
        return nullptr;
    // The first call always builds a device texture; later calls rebuild it only after a refresh
    // or a change of mipmaps, replacing the old copy.
    if (!t.device || t.deviceVersion != t.version || t.deviceMipmaps != t.mipmaps) {
        t.device = device.createTexture(t.width, t.height, t.texels.data(), t.mipmaps);
        t.deviceVersion = t.version;
        t.deviceMipmaps = t.mipmaps;
    }
    return t.device.get();
}

} // namespace engine3d
