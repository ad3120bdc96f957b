// The texture table: pictures the 3D device draws on meshes. A texture is made from an image (and
// keeps a link to the image slot, so a grab into that image refreshes it), from a colour, or by a
// model reader from a file; colour and file textures are shared through a cache by name. Every
// texture counts the meshes, limbs and users that hold it and goes when the count reaches 0.
//
// Correctness rules:
//  1. Texels stay in memory: the device's copy is made when the texture is first drawn (so a
//     program that never draws in 3D never needs a device) and again after the texels change.
//  2. Slot 0 is never handed out: 0 means "untextured" everywhere.
//  3. Texels of the key colour (black) carry alpha 0, so colour-key transparency is a device state
//     rather than a rebuilt texture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/slot_pool.h"
#include "engine3d/render_device.h"

namespace display {
struct Surface;
class ImageTable;
} // namespace display

namespace engine3d {

struct TextureEntry {
    int32_t next = -1, prev = -1;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> texels; // 0xAARRGGBB, rows top to bottom
    uint64_t version = 1;
    // The image slot the texels came from (0 none), as it was then.
    int32_t imageSlot = 0;
    uint32_t imageGeneration = 0;
    uint32_t imageVersion = 0;
    bool colourKeyed = false; // made with its transparency mode set: always drawn colour-keyed
    bool mipmaps = false;
    std::string name; // the cache name; empty when not cached
    int32_t references = 0;
    std::unique_ptr<DeviceTexture> device;
    uint64_t deviceVersion = 0;
    bool deviceMipmaps = false;
};

class TextureTable {
  public:
    TextureTable();

    // Every texture gone (the device's copies too); slot 0 taken again.
    void clear();

    // A new texture of the picture in `surface` (its rectangle left, top, w, h), one reference.
    // 0 when memory ran out.
    int32_t fromSurface(const display::Surface &surface, int left, int top, int width, int height);
    // The shared texture of an image slot, made from its picture when it has none; one more
    // reference. 0 when the image holds no picture.
    int32_t fromImage(display::ImageTable &images, int32_t imageSlot);
    // The cached texture of a colour (0xRRGGBB), one more reference.
    int32_t fromColour(uint32_t rgb);
    // The texture cached under a name, 0 when none; one more reference when found.
    int32_t cached(const std::string &name);
    // Puts a texture in the cache under a name.
    void cache(int32_t slot, const std::string &name);

    void addReference(int32_t slot);
    // One reference fewer; the texture goes at 0, or at once when forced.
    void release(int32_t slot, bool force = false);

    // Brings the texels up to date with the image they were made from, when it has changed since.
    void refreshFromImage(int32_t slot, const display::ImageTable &images);
    // The device's texture, made or remade as needed; nullptr for slot 0 or without texels.
    DeviceTexture *deviceTexture(int32_t slot, RenderDevice &device);

    bool isUsed(int32_t slot) const { return slot > 0 && pool_.isUsed(slot); }
    TextureEntry &operator[](int32_t slot) { return pool_[slot]; }
    const TextureEntry &operator[](int32_t slot) const { return pool_[slot]; }
    int count() const { return pool_.count() - 1; }

  private:
    int32_t allocate();
    display::SlotPool<TextureEntry> pool_;
    std::unordered_map<std::string, int32_t> cache_;
};

// The texels of a picture: every pixel unpacked to 0xRRGGBB, alpha 0 where it is the key colour.
void texelsFromSurface(const display::Surface &surface, int left, int top, int width, int height,
                       std::vector<uint32_t> &out);

} // namespace engine3d
